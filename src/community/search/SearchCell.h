#pragma once
// One suggestion of the search page: the suggested name, the part the user typed coloured, over a
// thin separator that the last row leaves clear.

#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

class SearchCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "SearchCell";
    static constexpr double kRowHeight = 44;

    SearchCell();
    // A cell the table can reuse, else a new one.
    static std::shared_ptr<SearchCell> dequeue(ui::TableView& table);
    std::string className() const override { return "SearchCell"; }

    // Where `typed` first occurs in `name`, in characters; none when it is empty or absent.
    static std::optional<ui::TextRange> typedPart(const std::string& name, const std::string& typed);

    void show(const std::string& name, const std::string& typed, bool lastRow);

    std::shared_ptr<ui::View> line() const { return line_.lock(); }
    std::shared_ptr<ui::Label> title() const { return title_.lock(); }
    void layoutSubviews() override;

private:
    // Weak outlets: the content view holds them.
    std::weak_ptr<ui::View> line_;
    std::weak_ptr<ui::Label> title_;
};
