/*
 * Builds the help list's question-and-answer row: four labels made once, then placed by hand each
 * time a question and answer are set. The row's height is taken from the answer label's bottom.
 * The cell lays nothing out later on its own, so its frames and height() hold only after
 * setLabel1Text has run.
 */
#include "help/FAQCell.h"

#include "ui/Screen.h"

#include <algorithm>

namespace {
std::shared_ptr<ui::Label> makeLabel(const std::string& text, const ui::Color& color, int lines) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(14));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    label->setText(text);
    return label;
}

ui::Size measure(const ui::Label& label, double width) {
    return ui::measureText(label.text(), label.style(), {width, 0});
}
}  // namespace

FAQCell::FAQCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    initSubview();
}

void FAQCell::initSubview() {
    const ui::Color textColor = ui::Color::rgb(50, 50, 50);
    labelQ_ = makeLabel("Q:", ui::Color::rgb(76, 165, 251), 1);
    labelA_ = makeLabel("A:", ui::Color::rgb(61, 170, 73), 1);
    label1_ = makeLabel("", textColor, 0);
    label2_ = makeLabel("", textColor, 0);
    for (const auto& label : {labelQ_, labelA_, label1_, label2_}) contentView()->addSubview(label);
}

void FAQCell::setLabel1Text(const std::string& question, const std::string& answer) {
    const double width = ui::Screen::bounds().size.width;
    label1_->setText(question);
    label2_->setText(answer);

    // "A:" reuses this size, so both marks share one width and the texts beside them line up.
    ui::Size mark = measure(*labelQ_, 21);
    labelQ_->setFrame({10, 10, mark.width, mark.height});

    // The question gets the screen width less the margins and the mark; on a 320-wide screen with
    // a mark 18 wide, that is 320 − 20 − 28 = 272.
    ui::Size q = measure(*label1_, width - 20 - labelQ_->right());
    label1_->setFrame({labelQ_->right(), 10, q.width, q.height});

    // Below the question, or below "Q:" when the question is shorter than the mark.
    labelA_->setFrame({10, std::max(label1_->bottom(), labelQ_->bottom()) + 10, mark.width, mark.height});

    ui::Size a = measure(*label2_, width - 20 - labelA_->right());
    // The answer starts level with "A:", at the same x as the question.
    label2_->setFrame({labelQ_->right(), labelA_->frame().origin.y, a.width, a.height});

    // height_ is 0 until this first runs.
    height_ = label2_->bottom() + 10;
}
