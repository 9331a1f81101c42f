/*
 * Turns the ticked check boxes of the test group into a request mask and paints results back onto
 * the same boxes. Both directions find the bit by the box's Tag, so a box is judged by the bit it
 * requested. Collecting repaints the boxes gray or white, so results must be shown after it.
 */
#include "device/test_items.h"

#include <cstdio>

namespace kelvo {

// A tag outside the table gives 0: the box adds nothing to a mask and ShowTestResults skips it.
uint32_t TestItemBit(int tag) {
  if (tag < 0 || tag >= static_cast<int>(TestItemBits.size())) return 0;
  return TestItemBits[static_cast<size_t>(tag)];
}

const TestItem* FindTestItemByShortName(std::string_view shortName) {
  for (const TestItem& item : kTestItems)
    if (shortName == item.shortName) return &item;
  return nullptr;
}

const TestItem* FindTestItemByCheckBox(std::string_view checkBox) {
  for (const TestItem& item : kTestItems)
    if (checkBox == item.checkBox) return &item;
  return nullptr;
}

bool IsCheckBox(std::string_view control) { return control.rfind("CheckBox", 0) == 0; }

uint32_t CollectTestMask(Form& form) {
  uint32_t mask = 0;
  for (const std::string& child : form.Children(kTestItemGroup)) {
    if (!IsCheckBox(child)) continue;
    if (form.Checked(child)) {
      form.SetColor(child, colors::Gray);
      mask |= TestItemBit(form.Tag(child));
    } else {
      form.SetColor(child, colors::White);
    }
  }
  return mask;
}

void ShowTestResults(Form& form, uint32_t requested, uint32_t passed) {
  for (const std::string& child : form.Children(kTestItemGroup)) {
    if (!IsCheckBox(child)) continue;
    const uint32_t bit = TestItemBit(form.Tag(child));
    // With requested 6 and passed 2, the box of bit 2 turns green, that of bit 4 red, and that of
    // bit 1 keeps its colour.
    if ((bit & requested) == 0) continue;
    form.SetColor(child, (bit & passed) != 0 ? colors::Green : colors::Red);
  }
}

void ShowTestPicture(Form& form, int verdict) {
  for (const char* image : kVerdictImages) form.SetVisible(image, false);
  if (verdict >= 0 && verdict < static_cast<int>(kVerdictImages.size()))
    form.SetVisible(kVerdictImages[static_cast<size_t>(verdict)], true);
}

std::string TestMaskPreviewText(uint32_t mask) {
  char text[48];
  std::snprintf(text, sizeof text, "%016llX==>%016llX", static_cast<unsigned long long>(mask),
                static_cast<unsigned long long>(mask));
  return text;
}

}  // namespace kelvo
