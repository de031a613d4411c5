// Property lists as the bundle's resources hold them: XML or binary, and what a list of texts
// keeps when the file is not what it should be.
#include "TestSupport.h"
#include "base/FileManager.h"
#include "base/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

namespace {

// The XML prolog and opening plist tag; xmlPlist puts a root element between this and the closing
// tag.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string xmlPlist(const std::string& root) { return kHeader + root + "\n</plist>\n"; }

TEST(PropertyListTest, ReadsStringsOfAnArrayAndSkipsWhatIsNotText) {
    struct Case {
        const char* name;
        std::string contents;  // empty: no file at all
        std::vector<std::string> expected;
    };
    // Only top-level string items of an array root are kept, with entities such as &amp; decoded;
    // nested arrays, other value types, non-array roots, unparseable or truncated text and a
    // missing file all give fewer or no strings instead of an error.
    const Case cases[] = {
        {"strings in order",
         xmlPlist("<array><string>新增竖屏录制</string><string>b &amp; c</string></array>"),
         {"新增竖屏录制", "b & c"}},
        {"other items skipped",
         xmlPlist("<array><string>一</string><integer>2</integer><dict/><array><string>x</string></array>"
                  "<true/><string>三</string></array>"),
         {"一", "三"}},
        {"a dictionary root", xmlPlist("<dict><key>a</key><string>b</string></dict>"), {}},
        {"a string root", xmlPlist("<string>only</string>"), {}},
        {"not a property list", "NewVersion\nline one\n", {}},
        {"truncated", kHeader + "<array><string>一</string>", {}},
        {"missing file", "", {}},
    };
    for (const auto& c : cases) {
        // A fresh directory per case keeps one case's file from being read by the next.
        testsupport::TempDir dir;
        std::string path = dir.file("NewVersion.plist");
        // Empty contents skip the write, so readStringArray is given a path with nothing at it.
        if (!c.contents.empty()) {
            ASSERT_TRUE(base::files::writeAtomically(path, c.contents));
        }
        EXPECT_EQ(base::readStringArray(path), c.expected) << c.name;
    }
}

TEST(PropertyListTest, ReadsBinaryListsWithNestedValues) {
    // The binary list is built with libplist, so the parser is checked against bytes it did not
    // produce itself.
    plist_t root = plist_new_dict();
    plist_t lines = plist_new_array();
    plist_array_append_item(lines, plist_new_string("录屏"));
    plist_dict_set_item(root, "lines", lines);
    plist_dict_set_item(root, "count", plist_new_uint(7));
    plist_dict_set_item(root, "on", plist_new_bool(1));
    plist_dict_set_item(root, "ratio", plist_new_real(0.5));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    ASSERT_TRUE(bin);
    // plist_to_bin allocates the buffer with malloc, so it is copied into a string and then
    // released with std::free.
    std::string bytes(bin, length);
    std::free(bin);
    // Binary property lists begin with the bplist magic, which confirms the parser receives the
    // binary form and not XML.
    ASSERT_EQ(bytes.rfind("bplist", 0), 0u);

    auto value = base::parsePropertyList(bytes);
    ASSERT_TRUE(value);
    const auto& dict = value->toDictionary();
    ASSERT_EQ(dict.count("lines"), 1u);
    EXPECT_EQ(dict.at("lines").toArray().at(0).toString(), "录屏");
    EXPECT_EQ(dict.at("count").toInt(), 7);
    EXPECT_TRUE(dict.at("on").toBool());
    EXPECT_DOUBLE_EQ(dict.at("ratio").toDouble(), 0.5);
}

TEST(PropertyListTest, TheShippedNewFeaturesListIsAListOfTexts) {
    // The directory comes from the VISTREL_RESOURCES_DIR definition given at build time; every
    // item of the shipped list must answer asString, as the string-array reader expects.
    auto value = base::readPropertyList(std::string(VISTREL_RESOURCES_DIR) + "/NewVersion.plist");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->type(), base::Value::Type::Array);
    ASSERT_FALSE(value->toArray().empty());
    for (const auto& item : value->toArray()) EXPECT_TRUE(item.asString());
}

}  // namespace
