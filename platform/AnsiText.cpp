// The launcher's own text type.
#include "platform/AnsiText.h"

#include <cstring>
#include <new>

namespace Platform {

namespace {

// A length no sum of two texts' lengths can reach without wrapping around;
// asking for more is asking for more memory than there is.
constexpr std::size_t LargestLength = static_cast<std::size_t>(-1) / 2;

// Such a request fails, and a failed allocation ends the process.
[[noreturn]] void RunOutOfMemory() {
    volatile std::size_t everything = static_cast<std::size_t>(-1);
    for (;;) {
        void* volatile never = ::operator new(everything);
        static_cast<void>(never);
    }
}

}  // namespace

AnsiText::AnsiText(const char* text) : AnsiText(text, text != nullptr ? std::strlen(text) : 0) {}

AnsiText::AnsiText(const char* text, std::size_t length) { append(text, length); }

AnsiText::AnsiText(std::size_t count, char character) {
    std::memset(data(count), character, count);
    resize(count);
}

AnsiText::AnsiText(const AnsiText& other) { append(other.c_str(), other.size()); }

AnsiText::AnsiText(AnsiText&& other) noexcept : Chars(other.Chars), Length(other.Length), Capacity(other.Capacity) {
    other.Chars = nullptr;
    other.Length = 0;
    other.Capacity = 0;
}

AnsiText& AnsiText::operator=(const AnsiText& other) {
    if (this == &other) return *this;
    clear();
    return append(other.c_str(), other.size());
}

AnsiText& AnsiText::operator=(AnsiText&& other) noexcept {
    if (this == &other) return *this;
    ::operator delete(Chars);
    Chars = other.Chars;
    Length = other.Length;
    Capacity = other.Capacity;
    other.Chars = nullptr;
    other.Length = 0;
    other.Capacity = 0;
    return *this;
}

AnsiText::~AnsiText() { ::operator delete(Chars); }

void AnsiText::Reserve(std::size_t capacity) {
    if (capacity <= Capacity && Chars != nullptr) return;
    if (capacity > LargestLength) RunOutOfMemory();
    std::size_t grown = Capacity + Capacity / 2;
    if (grown < capacity || grown > LargestLength) grown = capacity;
    if (grown < 15) grown = 15;
    char* chars = static_cast<char*>(::operator new(grown + 1));
    std::memcpy(chars, c_str(), Length + 1);
    ::operator delete(Chars);
    Chars = chars;
    Capacity = grown;
}

AnsiText& AnsiText::append(const char* text, std::size_t length) {
    if (length > LargestLength - Length) RunOutOfMemory();
    // The text may be a part of this one: its place moves when it grows.
    const std::size_t offset = Chars != nullptr && text >= Chars && text <= Chars + Length
                                   ? static_cast<std::size_t>(text - Chars)
                                   : npos;
    Reserve(Length + length);
    if (length != 0) std::memmove(Chars + Length, offset != npos ? Chars + offset : text, length);
    Length += length;
    Chars[Length] = '\0';
    return *this;
}

AnsiText& AnsiText::operator+=(const char* text) { return append(text, std::strlen(text)); }

void AnsiText::clear() noexcept {
    Length = 0;
    if (Chars != nullptr) Chars[0] = '\0';
}

std::size_t AnsiText::find(const char* text, std::size_t start) const noexcept {
    const std::size_t length = std::strlen(text);
    if (start > Length || length > Length - start) return npos;
    // An empty text that never held characters has no buffer to compare.
    const char* chars = c_str();
    for (std::size_t position = start; position + length <= Length; ++position) {
        if (std::memcmp(chars + position, text, length) == 0) return position;
    }
    return npos;
}

AnsiText AnsiText::substr(std::size_t position, std::size_t count) const {
    if (position > Length) position = Length;
    if (count > Length - position) count = Length - position;
    return AnsiText(c_str() + position, count);
}

char* AnsiText::data(std::size_t count) {
    Reserve(count);
    return Chars;
}

void AnsiText::resize(std::size_t length) noexcept {
    if (Chars == nullptr) return;
    Length = length <= Capacity ? length : Capacity;
    Chars[Length] = '\0';
}

AnsiText operator+(const AnsiText& left, const AnsiText& right) {
    AnsiText sum(left);
    return sum += right;
}

AnsiText operator+(const AnsiText& left, const char* right) {
    AnsiText sum(left);
    return sum += right;
}

AnsiText operator+(const char* left, const AnsiText& right) {
    AnsiText sum(left);
    return sum += right;
}

bool operator==(const AnsiText& left, const AnsiText& right) noexcept {
    return left.size() == right.size() && std::memcmp(left.c_str(), right.c_str(), left.size()) == 0;
}

bool operator==(const AnsiText& left, const char* right) noexcept {
    const std::size_t length = std::strlen(right);
    return left.size() == length && std::memcmp(left.c_str(), right, length) == 0;
}

AnsiText DecimalText(std::int32_t number) {
    char digits[12];
    char* first = digits + sizeof digits;
    // Counted in the negative range, which holds the smallest number too.
    std::int32_t rest = number < 0 ? number : -number;
    do {
        *--first = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (number < 0) *--first = '-';
    return AnsiText(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

AnsiText HexText(std::uint32_t number) {
    char digits[8];
    char* first = digits + sizeof digits;
    do {
        *--first = "0123456789ABCDEF"[number & 0xF];
        number >>= 4;
    } while (number != 0);
    return "0x" + AnsiText(first, static_cast<std::size_t>(digits + sizeof digits - first));
}

}  // namespace Platform
