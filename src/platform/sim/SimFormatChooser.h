#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/FormatChooser.h"

namespace sonivell::platform::sim {

// The format dialog of the tests: records what it was asked and gives the
// answer the test set (by default the user cancels).
class SimFormatChooser final : public FormatChooser {
public:
    struct Request {
        std::uint32_t cbStruct = 0;
        std::uint32_t fdwStyle = 0;
        Hwnd hwndOwner = 0;
        std::uint32_t cbwfx = 0;
        std::string title;
        std::uint32_t fdwEnum = 0;
        std::vector<std::uint8_t> enumFormat;   // the format to convert from
        std::vector<std::uint8_t> initialRecord;  // the first 18 bytes at pwfx when asked
    };

    struct Answer {
        std::vector<std::uint8_t> record;
        std::string tagName;
        std::string description;
    };

    MmResult chooseFormat(FormatChoose& choose) override {
        Request request;
        request.cbStruct = choose.cbStruct;
        request.fdwStyle = choose.fdwStyle;
        request.hwndOwner = choose.hwndOwner;
        request.cbwfx = choose.cbwfx;
        request.title = choose.title;
        request.fdwEnum = choose.fdwEnum;
        if (choose.pwfxEnum != nullptr) request.enumFormat.assign(choose.pwfxEnum, choose.pwfxEnum + choose.cbwfxEnum);
        if (choose.pwfx != nullptr && choose.cbwfx >= 18) request.initialRecord.assign(choose.pwfx, choose.pwfx + 18);
        requests_.push_back(request);
        if (result_ != MMSYSERR_NOERROR) return result_;
        if (!answer_ || choose.pwfx == nullptr) return ACMERR_CANCELED;
        if (answer_->record.size() > choose.cbwfx) return ACMERR_NOTPOSSIBLE;
        std::memcpy(choose.pwfx, answer_->record.data(), answer_->record.size());
        copyText(choose.szFormatTag.data(), choose.szFormatTag.size(), answer_->tagName);
        copyText(choose.szFormat.data(), choose.szFormat.size(), answer_->description);
        return MMSYSERR_NOERROR;
    }

    // The user picks this format (texts are cut to the dialog's fields).
    void answer(Answer answer) {
        answer_ = std::move(answer);
        result_ = MMSYSERR_NOERROR;
    }
    void cancel() {
        answer_.reset();
        result_ = ACMERR_CANCELED;
    }
    // The dialog cannot be shown at all.
    void fail(MmResult code) { result_ = code; }

    [[nodiscard]] const std::vector<Request>& requests() const { return requests_; }

private:
    static void copyText(char* target, std::size_t room, const std::string& text) {
        std::memset(target, 0, room);
        std::memcpy(target, text.data(), std::min(text.size(), room - 1));
    }

    std::optional<Answer> answer_;
    MmResult result_ = ACMERR_CANCELED;
    std::vector<Request> requests_;
};

}  // namespace sonivell::platform::sim
