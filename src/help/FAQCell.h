#pragma once
// One question with its answer: "Q:" and "A:" marks beside the texts, the row as tall as both.

#include "ui/Label.h"
#include "ui/TableViewCell.h"

class FAQCell : public ui::TableViewCell {
public:
    FAQCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    std::string className() const override { return "FAQCell"; }

    // Lays the row out for the question and answer and sets height().
    void setLabel1Text(const std::string& question, const std::string& answer);
    double height() const { return height_; }

    const std::shared_ptr<ui::Label>& labelQ() const { return labelQ_; }
    const std::shared_ptr<ui::Label>& labelA() const { return labelA_; }
    const std::shared_ptr<ui::Label>& label1() const { return label1_; }
    const std::shared_ptr<ui::Label>& label2() const { return label2_; }

    std::string displayedText() const override { return label1_->text(); }

private:
    void initSubview();

    std::shared_ptr<ui::Label> labelQ_;
    std::shared_ptr<ui::Label> labelA_;
    std::shared_ptr<ui::Label> label1_;
    std::shared_ptr<ui::Label> label2_;
    double height_ = 0;
};
