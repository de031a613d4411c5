#pragma once
// Numbers read from text that others wrote: database columns (every value is stored as text) and
// the server's JSON. Whatever arrives, the read gives a number in the target type's range: a text
// that is no number reads as 0, NaN and infinities as 0, a value beyond the range as its nearest
// end. Nothing here throws or makes an out-of-range cast. Built on the lenient reads of
// base::Value and base::json, so "12abc" reads as 12 there and here alike.

#include "base/Json.h"
#include "base/Value.h"

#include <cstdint>
#include <string>

namespace lenient {

int32_t int32(const std::string& text);
int64_t int64(const std::string& text);
uint64_t uint64(const std::string& text);
float float32(const std::string& text);

int32_t int32(const base::Value& value);
int64_t int64(const base::Value& value);
uint64_t uint64(const base::Value& value);
float float32(const base::Value& value);

int32_t int32(const base::Json& value);
int64_t int64(const base::Json& value);
uint64_t uint64(const base::Json& value);
float float32(const base::Json& value);

}  // namespace lenient
