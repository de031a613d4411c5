#pragma once
// The up arrow at a panel's bottom edge.

#include "recording/home/ArrowButton.h"

class ArrowView : public ArrowButton {
public:
    std::string className() const override { return "ArrowView"; }

protected:
    double imageTop() const override { return bounds().size.height - 20; }
};
