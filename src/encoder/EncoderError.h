#pragma once

#include <stdexcept>
#include <string>

namespace sonivell {

// Misuse of an encoder property: a numbered error whose message is its
// description, as the error report shows it.
class EncoderError : public std::runtime_error {
public:
    EncoderError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}

    [[nodiscard]] int number() const noexcept { return number_; }
    [[nodiscard]] const char* description() const noexcept { return what(); }

private:
    int number_;
};

// Raised when WriteHeader is set while a file is open.
inline constexpr int kEncoderRunningError = 90;

}  // namespace sonivell
