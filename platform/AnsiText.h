// The launcher's own text type: 8-bit text in the system's ANSI code page,
// always terminated, with the few operations the launcher needs. Its members
// are spelt as the standard library's string spells them, so that a reader
// knows what each does; it brings no run time along. Running out of memory
// ends the process through the top-level report (the global operator new).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

class AnsiText {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    AnsiText() noexcept = default;
    AnsiText(const char* text);  // NOLINT: a literal is a text
    AnsiText(const char* text, std::size_t length);
    AnsiText(std::size_t count, char character);
    AnsiText(const AnsiText& other);
    AnsiText(AnsiText&& other) noexcept;
    AnsiText& operator=(const AnsiText& other);
    AnsiText& operator=(AnsiText&& other) noexcept;
    ~AnsiText();

    const char* c_str() const noexcept { return Chars != nullptr ? Chars : ""; }
    std::size_t size() const noexcept { return Length; }
    bool empty() const noexcept { return Length == 0; }
    char operator[](std::size_t position) const noexcept { return c_str()[position]; }
    // The last character; the terminator for the empty text.
    char back() const noexcept { return c_str()[Length != 0 ? Length - 1 : 0]; }

    AnsiText& append(const char* text, std::size_t length);
    AnsiText& operator+=(const AnsiText& text) { return append(text.c_str(), text.size()); }
    AnsiText& operator+=(const char* text);
    AnsiText& operator+=(char character) { return append(&character, 1); }
    void clear() noexcept;

    // The first position of the text at or after the start, or npos.
    std::size_t find(const char* text, std::size_t start = 0) const noexcept;
    // Up to count characters from the position, which may be the end.
    AnsiText substr(std::size_t position, std::size_t count = npos) const;

    // Room for count characters, each to be written through data(), then a
    // terminator; resize() then sets the length actually written.
    char* data(std::size_t count);
    void resize(std::size_t length) noexcept;

private:
    void Reserve(std::size_t capacity);

    char* Chars = nullptr;  // null for the empty text that never held any
    std::size_t Length = 0;
    std::size_t Capacity = 0;  // characters, without the terminator
};

AnsiText operator+(const AnsiText& left, const AnsiText& right);
AnsiText operator+(const AnsiText& left, const char* right);
AnsiText operator+(const char* left, const AnsiText& right);
bool operator==(const AnsiText& left, const AnsiText& right) noexcept;
bool operator==(const AnsiText& left, const char* right) noexcept;
inline bool operator!=(const AnsiText& left, const AnsiText& right) noexcept { return !(left == right); }
inline bool operator!=(const AnsiText& left, const char* right) noexcept { return !(left == right); }

// A number in decimal digits, with a minus sign where it is negative.
AnsiText DecimalText(std::int32_t number);
// "0x" and the number's hexadecimal digits, upper case, without leading zeros.
AnsiText HexText(std::uint32_t number);

}  // namespace Platform
