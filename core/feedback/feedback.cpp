#include "feedback/feedback.h"

namespace kelvo {

int ProgressBar::Percent() const {
  if (max_ <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(progress_) * 100 / max_);
}

void ProgressBar::SetMaxValue(int max) {
  max_ = max < 0 ? 0 : max;
  if (progress_ > max_) progress_ = max_;
  Changed(true);
}

void ProgressBar::SetProgress(int progress) {
  progress_ = progress < 0 ? 0 : (progress > max_ ? max_ : progress);
  Changed(true);
}

void ProgressBar::Changed(bool always) {
  const int percent = Percent();
  if (!always && percent == shownPercent_) return;
  shownPercent_ = percent;
  owner_.BarMoved(*this);
}

}  // namespace kelvo
