#pragma once
// A property-list style value: what user defaults, notifications and kit callbacks carry.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace base {

class Value;
using Data = std::vector<uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Double, String, Data, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(long i) : v_(int64_t(i)) {}
    Value(long long i) : v_(int64_t(i)) {}
    Value(unsigned i) : v_(int64_t(i)) {}
    Value(unsigned long i) : v_(int64_t(i)) {}
    Value(unsigned long long i) : v_(int64_t(i)) {}
    Value(float d) : v_(double(d)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    // Typed reads, lenient the way the phone platform's property lists read: a number reads as
    // bool (non-zero), "1"/"YES"/"true" read as YES, a numeric text reads as a number, a number
    // reads as its decimal text. A value of another kind reads as the empty value.
    bool toBool() const;
    int64_t toInt() const;
    double toDouble() const;
    std::string toString() const;
    const Data& toData() const;
    const Array& toArray() const;
    const Dictionary& toDictionary() const;

    // Exact reads: nullopt unless the value is of that kind.
    const std::string* asString() const { return std::get_if<std::string>(&v_); }

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, std::shared_ptr<Array>,
                 std::shared_ptr<Dictionary>>
        v_;
};

}  // namespace base
