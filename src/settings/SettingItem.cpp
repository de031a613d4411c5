/*
 * Makes a row that holds only its title, with no page or operation.
 */
#include "settings/SettingItem.h"

std::shared_ptr<SettingItem> SettingItem::itemWithTitle(const std::string& title) {
    return std::make_shared<SettingItem>(title);
}
