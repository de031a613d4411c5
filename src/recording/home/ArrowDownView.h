#pragma once
// The down arrow at a panel's top edge.

#include "recording/home/ArrowButton.h"

class ArrowDownView : public ArrowButton {
public:
    std::string className() const override { return "ArrowDownView"; }

protected:
    double imageTop() const override { return 12; }
};
