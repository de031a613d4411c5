#pragma once
// The feedback screens' texts: keys of the string table "ZLFeedbackLocalizable".

#include <string>

namespace feedback {

std::string localized(const std::string& key);
// Fills each "%@" of `format` with the next of `values`, in order.
std::string formatObjects(const std::string& format, std::initializer_list<std::string> values);
// Fills the one "%d" of `format` with `number`.
std::string formatNumber(const std::string& format, long long number);

}  // namespace feedback
