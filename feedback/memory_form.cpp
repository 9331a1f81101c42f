/*
 * Stands in for a window by recording what it is told and keeping control state in a map keyed by
 * name. Setters go through control(), which creates a missing record, while getters go through
 * Find(), which does not, so reading an unknown name leaves the form unchanged.
 */
#include "feedback/memory_form.h"

namespace kelvo {

void MemoryForm::MemoLine(std::string_view line) { memo.emplace_back(line); }

void MemoryForm::PortMemoLine(std::string_view line) { portMemo.emplace_back(line); }

void MemoryForm::ReceiveDump(std::string_view text) { memoBin.append(text); }

void MemoryForm::SetStatusText(std::string_view text) { statusTexts.emplace_back(text); }

void MemoryForm::MessageBox(std::string_view text, std::string_view) { boxes.emplace_back(text); }

// Queued answers are used up from the front, one per question; the question is recorded even when
// the default answers it.
bool MemoryForm::AskYesNo(std::string_view text, std::string_view) {
  questions.emplace_back(text);
  if (answers.empty()) return defaultAnswer;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

void MemoryForm::SetCursor(CursorShape shape) {
  cursor = shape;
  if (shape == CursorShape::Hourglass) ++hourglassCount;
}

// Creates the record when the name is new. References stay valid as more controls are added, since
// a std::map does not move its elements.
MemoryForm::Control& MemoryForm::control(std::string_view name) {
  auto it = controls_.find(name);
  if (it == controls_.end()) it = controls_.emplace(std::string(name), Control{}).first;
  return it->second;
}

const MemoryForm::Control* MemoryForm::Find(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

// An existing record keeps its text and flags and only its Tag is replaced. The parent is created
// if it is not there yet, and adding the same child again lists it twice.
MemoryForm::Control& MemoryForm::AddControl(const std::string& name, const std::string& parent,
                                            int tag) {
  Control& c = control(name);
  c.tag = tag;
  if (!parent.empty()) control(parent).children.push_back(name);
  return c;
}

std::string MemoryForm::Text(std::string_view name) const {
  const Control* c = Find(name);
  return c ? c->text : std::string();
}
void MemoryForm::SetText(std::string_view name, std::string_view text) { control(name).text = text; }
// An unknown name gives -1, the same as a new record with nothing selected.
int MemoryForm::ItemIndex(std::string_view name) const {
  const Control* c = Find(name);
  return c ? c->itemIndex : -1;
}
void MemoryForm::SetItemIndex(std::string_view name, int index) { control(name).itemIndex = index; }
bool MemoryForm::Checked(std::string_view name) const {
  const Control* c = Find(name);
  return c && c->checked;
}
void MemoryForm::SetChecked(std::string_view name, bool checked) { control(name).checked = checked; }
// An unknown name reads as disabled, yet a new record starts enabled, so setting just the text of
// a new name turns this to true.
bool MemoryForm::Enabled(std::string_view name) const {
  const Control* c = Find(name);
  return c ? c->enabled : false;
}
void MemoryForm::SetEnabled(std::string_view name, bool enabled) { control(name).enabled = enabled; }
void MemoryForm::SetVisible(std::string_view name, bool visible) { control(name).visible = visible; }
void MemoryForm::SetColor(std::string_view name, uint32_t color) { control(name).color = color; }
int MemoryForm::Tag(std::string_view name) const {
  const Control* c = Find(name);
  return c ? c->tag : 0;
}
std::vector<std::string> MemoryForm::Children(std::string_view name) const {
  const Control* c = Find(name);
  return c ? c->children : std::vector<std::string>{};
}
void MemoryForm::SetCaption(std::string_view text) { caption = text; }
// Nothing to store: progress and maximum live in the gauge itself and can be read there.
void MemoryForm::GaugeChanged(const Gauge&) {}

}  // namespace kelvo
