/*
 * Implements Value's lenient conversions. Each typed read switches on the held alternative and
 * turns numbers and texts into one another. Any other kind maps to zero, false, empty text or a
 * shared empty container. Texts read as numbers through strtod, so "  12abc" reads 12 and "abc"
 * reads 0. Equality compares containers by their contents.
 */
#include "base/Value.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace base {
namespace {
// Handed out by reference when a value holds another kind, so a caller asking for the wrong kind
// gets an empty container that lives for the whole program.
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;

// Leading-number reading as the phone platform does for texts: leading spaces, an optional sign,
// digits; anything after is ignored; no digits gives 0.
double leadingNumber(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    // No digits reads as 0. So does a number too large for a double, such as "1e400", because
    // strtod gives infinity. An exponent still counts: "1e3x" reads 1000.
    if (end == begin || !std::isfinite(d)) return 0;
    return d;
}

std::string formatDouble(double d) {
    // Whole numbers below 1e15 print without a fraction or exponent, so 3.0 gives "3". 2.5 takes
    // the 15-digit path and gives "2.5", and 1e20 gives "1e+20".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        std::ostringstream os;
        os << int64_t(d);
        return os.str();
    }
    std::ostringstream os;
    os.precision(15);
    os << d;
    return os.str();
}
}  // namespace

bool Value::toBool() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        case Type::Double: return std::get<double>(v_) != 0;
        case Type::String: {
            const auto& s = std::get<std::string>(v_);
            size_t i = s.find_first_not_of(" \t\n");
            if (i == std::string::npos) return false;
            // Only the first non-blank character is checked for a word. "no" and "false" fall
            // through to leadingNumber and read 0, " 0.5" reads true, and all-blank text reads
            // false.
            char c = s[i];
            // "YES", "yes", "true", "T", "y" and any non-zero number read as YES.
            if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
            return leadingNumber(s) != 0;
        }
        default: return false;
    }
}

int64_t Value::toInt() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Double: {
            double d = std::get<double>(v_);
            if (!std::isfinite(d)) return 0;
            // Clamped before converting, since a double outside int64's range has no defined
            // conversion. Inside the range the fraction is cut toward zero, so 2.9 gives 2 and
            // -2.9 gives -2.
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return int64_t(d);
        }
        case Type::String: {
            double d = leadingNumber(std::get<std::string>(v_));
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return int64_t(d);
        }
        default: return 0;
    }
}

double Value::toDouble() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return double(std::get<int64_t>(v_));
        case Type::Double: return std::get<double>(v_);
        case Type::String: return leadingNumber(std::get<std::string>(v_));
        default: return 0;
    }
}

std::string Value::toString() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
        case Type::Integer: return std::to_string(std::get<int64_t>(v_));
        case Type::Double: return formatDouble(std::get<double>(v_));
        case Type::String: return std::get<std::string>(v_);
        default: return {};
    }
}

const Data& Value::toData() const {
    if (auto d = std::get_if<Data>(&v_)) return *d;
    return kEmptyData;
}

const Array& Value::toArray() const {
    if (auto a = std::get_if<std::shared_ptr<Array>>(&v_)) return **a;
    return kEmptyArray;
}

const Dictionary& Value::toDictionary() const {
    if (auto d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return **d;
    return kEmptyDictionary;
}

bool Value::operator==(const Value& other) const {
    // Kinds must match, so Integer 1 and Double 1.0 are unequal. Arrays and dictionaries compare
    // their contents, since comparing the variants would compare the shared_ptr addresses.
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Array: return toArray() == other.toArray();
        case Type::Dictionary: return toDictionary() == other.toDictionary();
        default: return v_ == other.v_;
    }
}

}  // namespace base
