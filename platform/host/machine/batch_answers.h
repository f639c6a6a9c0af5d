#pragma once
// --batch: the keys the machine gives the program in place of a person's.
// The CD-ROM drive's letter at the first drive question, the diskette
// drive's at the second, Enter at every other wait. A question asked again
// means the program refused its answer: the run cannot go on unattended.
#include <cstdint>
#include <optional>

namespace host {

class BatchAnswers {
 public:
  BatchAnswers(char cd_letter, char diskette_letter)
      : cd_letter_(cd_letter), diskette_letter_(diskette_letter) {}

  // The key for the program's next read (`echo`: a drive question), or
  // nullopt when that read asks again a question already answered.
  std::optional<uint8_t> answer(bool echo);
  // The answer the program refused, after answer() gave nullopt.
  char refused() const { return refused_; }

 private:
  char cd_letter_, diskette_letter_;
  int questions_answered_ = 0;
  int waits_since_question_ = 0;
  char refused_ = 0;
};

}  // namespace host
