#include "platform/host/machine/batch_answers.h"

namespace host {

std::optional<uint8_t> BatchAnswers::answer(bool echo) {
  if (!echo) {
    ++waits_since_question_;
    return '\r';
  }
  // The diskette question follows the CD's at once; a wait between them is
  // the CD question's failure message.
  const bool first = questions_answered_ == 0;
  const bool second = questions_answered_ == 1 && waits_since_question_ == 0;
  if (!first && !second) {
    refused_ = questions_answered_ == 1 ? cd_letter_ : diskette_letter_;
    return std::nullopt;
  }
  ++questions_answered_;
  waits_since_question_ = 0;
  return static_cast<uint8_t>(first ? cd_letter_ : diskette_letter_);
}

}  // namespace host
