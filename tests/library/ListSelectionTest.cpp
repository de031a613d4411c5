// One selection over the video manager's two lists: each list takes back its own entries as they
// stand, whatever happened to the rows or to the other list since they were picked.
#include "library/ListSelection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Recording {
    std::string name;
};
struct Published {
    int tag;
};

template <class T, class... Args>
std::vector<std::shared_ptr<T>> listOf(Args... args) {
    return {std::make_shared<T>(T{args})...};
}

class ListSelectionTest : public ::testing::Test {
protected:
    std::shared_ptr<SelectArray> selection = std::make_shared<SelectArray>();
    std::vector<std::shared_ptr<Recording>> recordings = listOf<Recording>("a", "b", "c", "d");
    std::vector<std::shared_ptr<Published>> published = listOf<Published>(1, 2, 3);
    ListSelection<Recording> local{selection, recordings};
    ListSelection<Published> cloud{selection, published};

    std::vector<std::string> selectedNames() const {
        std::vector<std::string> names;
        for (const auto& r : local.selected()) names.push_back(r->name);
        return names;
    }
};

TEST_F(ListSelectionTest, DeletionTakesThePickedEntriesInPickOrderNotTheRowsTheyHadThen) {
    local.toggle(2);  // c
    local.toggle(0);  // a
    EXPECT_FALSE(local.toggle(4)) << "no such row";
    EXPECT_FALSE(local.toggle(-1));
    // A recording stored meanwhile takes row 0, and b goes: the rows move under the selection.
    recordings.insert(recordings.begin(), std::make_shared<Recording>(Recording{"new"}));
    recordings.erase(recordings.begin() + 2);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"c", "a"}));

    // An entry that left the list is no longer taken, though the selection still counts it.
    recordings.erase(recordings.begin() + 2);  // c
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(selection->count(), 2u);

    // A second toggle of a row unselects it.
    local.toggle(1);  // a
    EXPECT_TRUE(selectedNames().empty());
}

TEST_F(ListSelectionTest, AListReplacedDropsOnlyItsOwnEntriesAndEachListTakesOnlyItsOwn) {
    int announced = 0;
    selection->setObserver([&](const SelectArray&) { ++announced; });
    local.selectAll();
    cloud.toggle(1);
    EXPECT_EQ(announced, 5);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_EQ(cloud.selected().size(), 1u);
    EXPECT_EQ(cloud.selected()[0]->tag, 2);

    cloud.forgetList();
    EXPECT_TRUE(cloud.selected().empty());
    EXPECT_EQ(selection->count(), 4u) << "the other page's selection stays";
    EXPECT_TRUE(local.isSelected(recordings[3]));
    EXPECT_FALSE(local.isSelected(nullptr));
}

}  // namespace
