// Naming an escaped error and composing the top-level report's text.
#include "platform/ErrorReport.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "platform/IniFile.h"

namespace Platform {

EscapedError DescribeCurrentException() {
    if (!std::current_exception()) return {"Exception", "Unhandled error"};
    try {
        throw;
    } catch (const IniFileError& error) {
        return {"IniFileError", error.what()};
    } catch (const std::bad_alloc&) {
        return {"OutOfMemoryError", "Out of memory"};
    } catch (const std::logic_error& error) {
        return {"LogicError", error.what()};
    } catch (const std::runtime_error& error) {
        return {"RuntimeError", error.what()};
    } catch (const std::exception& error) {
        return {"Exception", error.what()};
    } catch (...) {
        return {"Exception", "Unknown error"};
    }
}

std::string EightHexDigits(std::uint32_t value) {
    std::string digits(8, '0');
    for (int position = 7; position >= 0; --position, value >>= 4) digits[position] = "0123456789ABCDEF"[value & 0xF];
    return digits;
}

std::string FormatErrorReport(const EscapedError& error, const std::string& moduleName, std::uint32_t address) {
    std::string text = "Exception " + error.ClassName + " in module " + moduleName + " at " + EightHexDigits(address) +
                       ".\n" + error.Message;
    if (!error.Message.empty() && error.Message.back() != '.') text += '.';
    return text;
}

}  // namespace Platform
