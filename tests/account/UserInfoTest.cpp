// The profile page in the running app against the stand-in server: the details it loads, the
// edits and their checks, what each save sends, the area page, a new avatar and the log-out.

#include "AppFixture.h"
#include "account/SetAreaViewController.h"
#include "account/UserInfoViewController.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"
#include "kits/Analytics.h"
#include "kits/Sharing.h"
#include "recording/home/HomeViewController.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"

#include <algorithm>
#include <fstream>

namespace {

using devserver::Fault;

// The detail load, the profile save and the avatar upload; tests find requests in the server's log
// by these paths.
constexpr const char* kDetailPath = "home/member/detailNew.html";
constexpr const char* kSavePath = "home/member/finishMemberInfo.html";
constexpr const char* kAvatarPath = "home/member/uploadAvatar.html";
// The member id the fixture signs in as; the server's detail reply for it supplies the values
// checked in LoadsTheMemberAndShowsEachRow.
constexpr const char* kMember = "1001";

// Runs the whole app through AppTest's driver and server; the helpers reach the page's cells and
// alerts and wait for the network to go idle before anything is checked.
class UserInfoTest : public testsupport::AppTest {
protected:
    // A member signed in before the start, then the profile pushed on the home tab with its details.
    std::shared_ptr<UserInfoViewController> openPage() {
        // The login flag and id are written before launch, so the page finds a member when it
        // loads and sends the detail request right away.
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool("user_islogin", true);
        defaults.setString("user_id", kMember);
        launch();
        auto page = push<UserInfoViewController>();
        // The detail reply must have arrived before any row is read; settle then lets the table
        // lay out with the loaded values.
        waitForNetworkIdle();
        driver.settle();
        return page;
    }
    std::string detail(UserInfoViewController& page, int section, int row) {
        auto cell = page.tableView()->cellForRowAtIndexPath({section, row});
        // A missing cell gives a marker text, so a failed comparison names the absent row instead
        // of dereferencing null.
        return cell ? cell->detailTextLabel()->text() : "<no cell>";
    }
    std::vector<devserver::LoggedRequest> saves() const { return server.requestsTo(kSavePath); }
    // The names are sorted so a comparison does not depend on the order the page adds fields; a
    // save of nickname then id still compares equal to {"id", "nickname"}.
    static std::vector<std::string> fieldNames(const devserver::LoggedRequest& r) {
        std::vector<std::string> names;
        for (const auto& [name, value] : r.form) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::shared_ptr<ui::AlertView> alert() const {
        // Returns the first visible modal that is an AlertView and skips any other kind of modal.
        for (const auto& modal : ui::ModalView::visibleModals())
            if (auto a = std::dynamic_pointer_cast<ui::AlertView>(modal)) return a;
        return nullptr;
    }
    // Taps the row, types `text` into its alert and confirms; waits for any save it sends.
    void edit(UserInfoViewController& page, int section, int row, const std::string& text) {
        auto cell = page.tableView()->cellForRowAtIndexPath({section, row});
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver.tap(*cell));
        driver.settle();
        auto box = alert();
        ASSERT_TRUE(box) << "no alert for row " << section << "," << row;
        // The text goes into the alert's first field; confirming then runs the page's checks, and
        // a refused value shows a tip and sends nothing.
        box->textFieldAtIndex(0)->setText(text);
        ASSERT_TRUE(driver.chooseButton("确定"));
        // Waiting for the network means any save that was sent has been answered before the caller
        // counts saves or reads the tip.
        waitForNetworkIdle();
        driver.settle();
    }
    void chooseSex(UserInfoViewController& page, const std::string& sex) {
        // Row 0,2 is the sex row; tapping it offers the choices, which are picked by their button
        // text.
        ASSERT_TRUE(driver.tap(*page.tableView()->cellForRowAtIndexPath({0, 2})));
        driver.settle();
        ASSERT_TRUE(driver.chooseButton(sex));
        waitForNetworkIdle();
        driver.settle();
    }
    ui::NavigationController& homeStack() {
        // The selected tab is expected to hold a navigation stack; the reference dynamic_cast
        // throws std::bad_cast if it does not.
        return dynamic_cast<ui::NavigationController&>(*mainController().selectedViewController());
    }
};

TEST_F(UserInfoTest, LoadsTheMemberAndShowsEachRow) {
    auto page = openPage();
    // There must be exactly one detail request, and it carries the member id as its id query
    // value.
    ASSERT_EQ(server.requestsTo(kDetailPath).size(), 1u);
    EXPECT_EQ(server.requestsTo(kDetailPath)[0].queryValue("id"), kMember);
    EXPECT_EQ(detail(*page, 0, 1), "星海老司机");
    EXPECT_EQ(detail(*page, 0, 2), "男");
    EXPECT_EQ(detail(*page, 0, 3), "广东 深圳");
    EXPECT_EQ(detail(*page, 1, 0), "13800138000");
    EXPECT_EQ(detail(*page, 1, 1), "10001");
    EXPECT_EQ(detail(*page, 1, 2), "pilot@example.com");
    // Row 2,0 is the log-out row, so it is checked by its title rather than by a detail text.
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({2, 0})->textLabel()->text(), "注销");
    auto avatar = page->avatarImageView();
    ASSERT_TRUE(avatar);
    // The avatar sits 80 points in from the right edge and 15 down, 50 by 50; on a screen 375 wide
    // its x is 295.
    EXPECT_EQ(avatar->frame(), (ui::Rect{ui::Screen::bounds().size.width - 80, 15, 50, 50}));
}

TEST_F(UserInfoTest, ASecondSaveSendsOnlyWhatChangedSinceTheFirst) {
    auto page = openPage();
    edit(*page, 0, 1, "新昵称");
    ASSERT_EQ(saves().size(), 1u);
    // The first save carries only the member id and the one edited field.
    EXPECT_EQ(fieldNames(saves()[0]), (std::vector<std::string>{"id", "nickname"}));
    EXPECT_EQ(saves()[0].formValue("nickname"), "新昵称");
    EXPECT_EQ(tip(), "个人信息修改成功");

    // Once the first save succeeds the nickname is no longer pending, so the second save carries
    // only id and qq.
    edit(*page, 1, 1, "123456");
    ASSERT_EQ(saves().size(), 2u);
    EXPECT_EQ(fieldNames(saves()[1]), (std::vector<std::string>{"id", "qq"}));
    EXPECT_EQ(saves()[1].formValue("id"), kMember);
    EXPECT_EQ(detail(*page, 0, 1), "新昵称");
    EXPECT_EQ(detail(*page, 1, 1), "123456");
    // The page's model takes the saved qq as well, not only the visible cell.
    EXPECT_EQ(page->userInfo().qq, "123456");
}

TEST_F(UserInfoTest, ARefusedValueIsNeverSent) {
    // By these cases, a qq of four digits or one starting with 0 is refused while 10000 passes; a
    // ten-digit phone is refused and an eleven-digit one passes; an email without a domain is
    // refused.
    const struct {
        int section, row;
        std::string value;
        bool accepted;
        std::string refusal;
    } cases[] = {
        {1, 1, "1234", false, "请输入正确的QQ号"},
        {1, 1, "01234", false, "请输入正确的QQ号"},
        {1, 1, "10000", true, ""},
        {1, 0, "1380013800", false, "请输入正确的手机号码"},
        {1, 0, "13912345678", true, ""},
        {1, 2, "pilot@", false, "请输入正确的邮箱账号"},
        {1, 2, "me@example.org", true, ""},
    };
    auto page = openPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The save count and the shown text are taken before each edit, so a refusal can be shown
        // to change neither.
        const size_t before = saves().size();
        const std::string shown = detail(*page, c.section, c.row);
        edit(*page, c.section, c.row, c.value);
        if (c.accepted) {
            ASSERT_EQ(saves().size(), before + 1);
            EXPECT_EQ(detail(*page, c.section, c.row), c.value);
        } else {
            EXPECT_EQ(tip(), c.refusal);
            EXPECT_EQ(saves().size(), before);
            EXPECT_EQ(detail(*page, c.section, c.row), shown);
        }
    }
    // A later save carries none of the refused values.
    edit(*page, 0, 1, "另一个昵称");
    // Every form value of every save is scanned, so a refused value kept as pending would be
    // caught here.
    for (const auto& save : saves()) {
        for (const auto& refused : {"1234", "01234", "1380013800", "pilot@"}) {
            for (const auto& [name, value] : save.form) EXPECT_NE(value, refused) << name;
        }
    }
    // The last save carries id and nickname only, because each accepted value already went in its
    // own save.
    EXPECT_EQ(fieldNames(saves().back()), (std::vector<std::string>{"id", "nickname"}));
}

TEST_F(UserInfoTest, AnEmptyOrBlankNicknameIsNoChange) {
    auto page = openPage();
    // Spaces, a tab and a line break, the ideographic and the no-break space.
    for (const char* blank : {"", "   ", " \t\n", "\u3000\u3000", "\u00A0 "}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        // No blank may send a save, change the row or leave a pending nickname in _nickName.
        edit(*page, 0, 1, blank);
        EXPECT_TRUE(saves().empty());
        EXPECT_EQ(detail(*page, 0, 1), "星海老司机");
        EXPECT_FALSE(page->_nickName.has_value());
    }
    // Blanks around a name leave a name.
    edit(*page, 0, 1, "\u3000星\u3000");
    // Blanks around real characters are not trimmed: the nickname is sent exactly as typed.
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(saves()[0].formValue("nickname"), "\u3000星\u3000");
}

TEST_F(UserInfoTest, SexGoesAsOneOrZero) {
    auto page = openPage();
    // The first choice must send sex "0" and the second "1", each in a save of its own.
    chooseSex(*page, "女");
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(saves()[0].formValue("sex"), "0");
    EXPECT_EQ(detail(*page, 0, 2), "女");
    chooseSex(*page, "男");
    ASSERT_EQ(saves().size(), 2u);
    EXPECT_EQ(saves()[1].formValue("sex"), "1");
    EXPECT_EQ(detail(*page, 0, 2), "男");
}

// fromDetail takes numbers or strings: a numeric qq becomes its digits, sex 1, "1" or 男 reads as
// 男, and anything else (0, "0", null, a missing key or a non-object) reads as 女, with missing
// texts left empty.
TEST(UserInfoModelTest, DetailsAreReadLeniently) {
    const struct {
        const char* data;
        std::string sex, qq, nickname;
    } cases[] = {
        {R"({"sex": 1, "qq": 10001, "nickname": "a"})", "男", "10001", "a"},
        {R"({"sex": "1", "qq": "10001"})", "男", "10001", ""},
        {R"({"sex": "男"})", "男", "", ""},
        {R"({"sex": 0})", "女", "", ""},
        {R"({"sex": "0", "nickname": null})", "女", "", ""},
        {R"({"sex": null})", "女", "", ""},
        {R"({})", "女", "", ""},
        {R"([])", "女", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // parse is dereferenced directly because every case here is valid JSON.
        const auto m = UserInfoModel::fromDetail(*base::json::parse(c.data));
        EXPECT_EQ(m.sex, c.sex);
        EXPECT_EQ(m.qq, c.qq);
        EXPECT_EQ(m.nickname, c.nickname);
    }
}

// The bundled list must hold 34 provinces in order, each with cities, and an unreadable path must
// give an empty list rather than an error.
TEST(AreaListTest, TheResourceHoldsEveryProvinceWithItsCities) {
    const auto& list = AreaList::shared();
    ASSERT_EQ(list.states.size(), 34u);
    EXPECT_EQ(list.states.front().name, "北京市");
    EXPECT_EQ(list.states.back().name, "台湾省");
    for (const auto& state : list.states) EXPECT_FALSE(state.cities.empty()) << state.name;
    EXPECT_TRUE(AreaList::read("/no/such/area.plist").states.empty());
}

// The wheels turn to an area written whole or short; one the lists do not hold leaves them at
// the first province. The field is the page's: turning the wheels this way tells nobody.
TEST(AreaPickerTest, OpensOnTheAreaItIsGiven) {
    struct Case {
        const char* area;
        bool found;
        AreaLocation shown;
    };
    // A short name such as 广东 matches 广东省; an unknown city keeps the province and falls back to
    // its first city and district, while an unknown province or an empty text leaves the first
    // entries and makes selectArea return false.
    for (const auto& c : std::vector<Case>{{"天津市 市辖区 和平区", true, {"天津市", "市辖区", "和平区"}},
                                           {"广东 深圳", true, {"广东省", "深圳市", "罗湖区"}},
                                           {"广东省 深圳市 南山区", true, {"广东省", "深圳市", "南山区"}},
                                           {"江苏", true, {"江苏省", "南京市", "玄武区"}},
                                           {"广东 无此市", true, {"广东省", "广州市", "荔湾区"}},
                                           {"火星 基地", false, {"北京市", "市辖区", "东城区"}},
                                           {"", false, {"北京市", "市辖区", "东城区"}}}) {
        SCOPED_TRACE(c.area);
        // The listener counts delegate calls, to show that selecting in code notifies nobody.
        struct Listener : AreaPickerViewDelegate {
            int told = 0;
            void pickerDidChangeStatus(AreaPickerView&) override { ++told; }
        };
        auto listener = std::make_shared<Listener>();
        auto picker = AreaPickerView::create(AreaPickerView::ProvinceCityDistrict, listener);
        EXPECT_EQ(picker->selectArea(c.area), c.found);
        EXPECT_EQ(picker->locate().state, c.shown.state);
        EXPECT_EQ(picker->locate().city, c.shown.city);
        EXPECT_EQ(picker->locate().district, c.shown.district);
        const auto& wheels = picker->locatePicker();
        // The title at each wheel's selected row is read, so the wheels themselves and not only
        // locate() must show the area.
        for (int component = 0; component < 3; ++component) {
            const std::string shown = picker->pickerViewTitleForRow(*wheels, wheels->selectedRowInComponent(component),
                                                                   component);
            EXPECT_EQ(shown, component == 0 ? c.shown.state : component == 1 ? c.shown.city : c.shown.district);
        }
        EXPECT_EQ(listener->told, 0);
    }
}

TEST_F(UserInfoTest, TheAreaPageWantsAnAreaAndTheSameAreaTwiceSendsOnce) {
    auto page = openPage();
    // Row 0,3 is the area row; tapping it pushes the area page with the member's current area in
    // its field.
    ASSERT_TRUE(driver.tap(*page->tableView()->cellForRowAtIndexPath({0, 3})));
    driver.settle();
    auto area = std::dynamic_pointer_cast<SetAreaViewController>(homeStack().topViewController());
    ASSERT_TRUE(area);
    EXPECT_EQ(area->areaTextField()->text(), "广东 深圳");

    // An emptied field is refused with a tip, and the area page stays on top of the stack.
    area->areaTextField()->setText("");
    ASSERT_TRUE(driver.tap(*driver.findByText("完成")));
    EXPECT_EQ(tip(), "地区不能为空");
    EXPECT_EQ(homeStack().topViewController(), area);

    // The wheels opened on the member's area; turning the province wheel down one row picks the
    // next province, its first city and district.
    auto picker = area->locatePicker()->locatePicker();
    // The province wheel opened at row 18, the member's province; a drag of minus one row height
    // moves it to row 19.
    EXPECT_EQ(picker->selectedRowInComponent(0), 18);
    EXPECT_EQ(area->locatePicker()->locate().city, "深圳市");
    auto wheel = picker->columnView(0);
    ASSERT_TRUE(wheel);
    ASSERT_TRUE(driver.drag(*wheel, 0, -ui::PickerView::kRowHeight));
    driver.settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 19);
    const std::string next = "广西壮族自治区 南宁市 兴宁区";
    // Turning the wheel writes the new full three-part area into the text field.
    EXPECT_EQ(area->areaTextField()->text(), next);

    ASSERT_TRUE(driver.tap(*driver.findByText("完成")));
    waitForNetworkIdle();
    driver.settle();
    // Done sends the area and pops back to the profile page, which then shows it.
    EXPECT_EQ(homeStack().topViewController(), page);
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(saves()[0].formValue("address"), next);
    EXPECT_EQ(detail(*page, 0, 3), next);

    // Two direct calls in a row with the same area add one save, not two: the second call finds
    // that area already pending.
    page->finshSetArea(next);
    page->finshSetArea(next);
    waitForNetworkIdle();
    EXPECT_EQ(saves().size(), 2u) << "the area already pending is not sent again";
}

TEST_F(UserInfoTest, LogOutForgetsTheMemberOnceAndReturnsHome) {
    auto page = openPage();
    auto& kit = kits::Sharing::shared();
    // Each platform is first authorized by confirming its pending request, so the log-out has
    // something to clear.
    const int platforms[] = {kits::kSharingQQ, kits::kSharingWeChat, kits::kSharingSinaWeibo};
    for (int platform : platforms) {
        kit.getUserInfo(platform, [](int, const kits::SharingUser&, const std::string&) {});
        ASSERT_TRUE(waitFor([&] { return kit.pendingRequest().has_value(); })) << platform;
        ASSERT_TRUE(kit.answerPendingRequest(kits::SharingAnswer::Confirm));
        ASSERT_TRUE(waitFor([&] { return kit.hasAuthorized(platform); })) << platform;
    }
    // Counts the log-out notifications to show the page posts exactly one.
    int posted = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver("kLoginOutNotification", nullptr,
                                                                       [&](const base::Notification&) { ++posted; });

    ASSERT_TRUE(driver.tap(*page->tableView()->cellForRowAtIndexPath({2, 0})));
    driver.settle();
    auto& defaults = base::UserDefaults::standard();
    // Log-out sets the four user keys to empty strings rather than removing them, and clears the
    // login flag.
    for (const char* key : {"user_id", "user_name", "user_nickname", "user_avatar"})
        EXPECT_EQ(defaults.stringForKey(key), std::optional<std::string>("")) << key;
    EXPECT_FALSE(defaults.boolForKey("user_islogin"));
    EXPECT_EQ(posted, 1);
    for (int platform : platforms) EXPECT_FALSE(kit.hasAuthorized(platform)) << platform;
    EXPECT_EQ(tip(), "成功注销");
    EXPECT_TRUE(std::dynamic_pointer_cast<HomeViewController>(homeStack().topViewController()));
    // The page's own model is cleared as well.
    EXPECT_EQ(page->userInfo().nickname, "");
}

TEST_F(UserInfoTest, WithoutACameraTheAlertSaysSo) {
    // The alert can only be checked on a machine without a camera.
    if (ui::PhotoLibrary::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera))
        GTEST_SKIP() << "this machine has a camera";
    auto page = openPage();
    ASSERT_TRUE(driver.tap(*page->tableView()->cellForRowAtIndexPath({0, 0})));
    driver.settle();
    ASSERT_TRUE(driver.chooseButton("现场拍摄"));
    driver.settle();
    auto box = alert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message(), "相机访问失败");
    EXPECT_TRUE(driver.findByText("关闭"));
    // After the failed camera choice no image picker is presented.
    EXPECT_FALSE(std::dynamic_pointer_cast<ui::ImagePickerController>(mainController().presentedViewController()));
}

TEST_F(UserInfoTest, AnAlbumPictureIsSentAsSixtyBySixtyAndShownAsSent) {
    auto page = openPage();
    // A 200 x 120 picture in the album.
    base::files::createDirectory(ui::PhotoLibrary::albumPath());
    // Encoded as JPEG at quality 0.9 and written into the album folder created above, so the
    // picker can find it by name.
    auto picture = ui::Image::withColor(ui::Color::rgb(200, 40, 40), {200, 120});
    const auto jpeg = picture->jpegData(0.9);
    std::ofstream(base::files::join(ui::PhotoLibrary::albumPath(), "face.jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));

    ASSERT_TRUE(driver.tap(*page->tableView()->cellForRowAtIndexPath({0, 0})));
    driver.settle();
    ASSERT_TRUE(driver.chooseButton("图库读取"));
    driver.settle();
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(mainController().presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickItemNamed("face.jpg"));
    // Choose is tapped only after the picker has finished preparing the picked item.
    ASSERT_TRUE(waitFor([&] { return !picker->isPreparing(); }));
    driver.settle();
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("imagePicker.choose")));
    // The upload starts once the picker has slid away.
    driver.advance(1);
    // The test waits until the upload has reached the server before waiting for the network to go
    // idle.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(kAvatarPath).empty(); }));
    waitForNetworkIdle();
    driver.settle();

    const auto uploads = server.requestsTo(kAvatarPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].formValue("id"), kMember);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    // One file goes in a field named files under the name temp.png, although its bytes are JPEG,
    // as checked below.
    EXPECT_EQ(uploads[0].files[0].name, "files");
    EXPECT_EQ(uploads[0].files[0].fileName, "temp.png");
    EXPECT_EQ(tip(), "头像修改成功");

    // The page keeps the uploaded copy in the sandbox's documents folder, where it can be read
    // back.
    const std::string sent = base::files::join(base::Sandbox::documents(), "temp.png");
    auto sentImage = ui::Image::withContentsOfFile(sent);
    ASSERT_TRUE(sentImage) << "read by its bytes, whatever its name";
    EXPECT_EQ(sentImage->pixelWidth(), 60);
    EXPECT_EQ(sentImage->pixelHeight(), 60);
    const auto bytes = base::files::readFile(sent).value_or("");
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << "JPEG data";

    auto shown = page->avatarImageView()->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 60);
    EXPECT_EQ(shown->pixelHeight(), 60);
    // A save that reloads the rows keeps showing the picture that was sent.
    edit(*page, 0, 1, "有头像的人");
    ASSERT_TRUE(page->avatarImageView()->image());
    EXPECT_EQ(page->avatarImageView()->image()->pixelWidth(), 60);
}

TEST_F(UserInfoTest, ACameraPictureGoesToTheAlbumWholeWhileTheRowKeepsWhatWasSent) {
    auto page = openPage();
    // Resets photo-library authorization before the page saves the camera picture to the album.
    ui::PhotoLibrary::resetAuthorization();
    auto camera = std::make_shared<ui::ImagePickerController>();
    camera->sourceType = ui::ImagePickerSourceType::Camera;
    ui::ImagePickerMediaInfo info;
    info.mediaType = ui::kMediaTypeImage;
    info.originalImage = ui::Image::withColor(ui::Color::rgb(10, 120, 200), {320, 240});
    info.editedImage = ui::Image::withColor(ui::Color::rgb(10, 120, 200), {240, 240});
    // The page's picker delegate is called directly with a 320 by 240 original and a 240 by 240
    // edited image, without any picker on screen.
    page->imagePickerController(*camera, info);
    // The album save completes asynchronously, so the test waits until one image appears there.
    ASSERT_TRUE(waitFor([] { return !ui::PhotoLibrary::items({ui::kMediaTypeImage}).empty(); }));
    driver.settle();
    const auto saved = ui::PhotoLibrary::items({ui::kMediaTypeImage});
    ASSERT_EQ(saved.size(), 1u);
    auto whole = ui::Image::withContentsOfFile(saved[0].path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->pixelWidth(), 320) << "the album gets the picture as taken";
    auto shown = page->avatarImageView()->image();
    ASSERT_TRUE(shown);
    // The row shows the 60 by 60 picture that was sent, not the 240 by 240 edited image.
    EXPECT_EQ(shown->pixelWidth(), 60);
    EXPECT_EQ(shown->pixelHeight(), 60);
}

TEST_F(UserInfoTest, FailedRequestsSayWhichAndKeepTheEdit) {
    auto page = openPage();
    // DropConnection makes the save fail as a request and gives one tip; ResultFalse returns a
    // refusal and gives another.
    server.setFault(kSavePath, Fault::DropConnection);
    edit(*page, 0, 1, "未保存");
    EXPECT_EQ(tip(), "个人信息修改请求异常");
    // The failed edit stays on screen rather than reverting.
    EXPECT_EQ(detail(*page, 0, 1), "未保存");
    server.setFault(kSavePath, Fault::ResultFalse);
    edit(*page, 1, 1, "10000");
    EXPECT_EQ(tip(), "个人信息修改失败");
    server.clearFaults();
    edit(*page, 1, 2, "me@example.org");
    // Edits whose saves failed stay pending, so the email save also carries the nickname and qq
    // from the two failed attempts.
    EXPECT_EQ(fieldNames(saves().back()), (std::vector<std::string>{"email", "id", "nickname", "qq"}))
        << "the edits a failed save kept go with the next one";

    // A second page opened while detail requests fail shows the request-error tip and keeps an
    // empty model.
    server.setFault(kDetailPath, Fault::DropConnection);
    auto again = push<UserInfoViewController>();
    waitForNetworkIdle();
    driver.settle();
    EXPECT_EQ(tip(), "个人信息请求异常");
    EXPECT_EQ(again->userInfo().nickname, "");
}

TEST_F(UserInfoTest, WithoutASignedInUserThePageStaysEmpty) {
    // Launched without sign-in keys, so the page has no member id and sends no detail request.
    launch();
    auto page = push<UserInfoViewController>();
    driver.settle();
    EXPECT_EQ(tip(), "请先登录");
    EXPECT_TRUE(server.requestsTo(kDetailPath).empty());
    EXPECT_EQ(detail(*page, 0, 1), "");
    // Without an avatar the row's circle shows the placeholder figure, not an empty hole.
    auto avatar = page->avatarImageView();
    ASSERT_TRUE(avatar);
    ASSERT_TRUE(avatar->image());
    // The placeholder must be a real image of nonzero width.
    EXPECT_GT(avatar->image()->pixelWidth(), 0);
}

TEST_F(UserInfoTest, ThePageViewIsLoggedWhileThePageShows) {
    auto page = openPage();
    // Counts the analytics entries named UserInfo that have the given kind.
    auto count = [](const char* kind) {
        size_t n = 0;
        for (const auto& e : kits::Analytics::shared().entries())
            if (base::json::text(e, "name") == "UserInfo" && base::json::text(e, "kind") == kind) ++n;
        return n;
    };
    EXPECT_EQ(count("pageBegin"), 1u);
    // Popping the page without animation ends its view, which must log exactly one pageEnd.
    homeStack().popViewController(false);
    driver.settle();
    EXPECT_EQ(count("pageEnd"), 1u);
}

}  // namespace
