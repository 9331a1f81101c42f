// Which controls sit on which page of PageControl (and in which group box),
// with the page Tags that SetPagesEnabled looks at. The Qt window builds the
// same tree from real widgets; the command line and the tests declare it into
// a MemoryForm with DeclarePageTree.
#pragma once

#include <span>
#include <string_view>

#include "feedback/memory_form.h"

namespace kelvo {

inline constexpr const char* kPageControl = "PageControl";
// The Tags of PageControl's pages. SetPagesEnabled leaves the controls of
// the page tagged kLogDataPageTag alone in Test mode.
inline constexpr int kSettingsPageTag = 0;
inline constexpr int kLogDataPageTag = 77;
inline constexpr int kBrowsePageTag = 0;
inline constexpr int kTestPageTag = 0;
// The Tag of the point grid StringGrid1 (it has no part in the page rule).
inline constexpr int kPointGridTag = 77;

struct ControlDecl {
  const char* name;
  const char* parent;  // "" for none
  int tag;
  bool enabled;        // as in the form
  bool visible;        // as in the form
};

// Pages first (in tab order), then each page's controls in form order; a
// group box's controls follow the group box.
std::span<const ControlDecl> PageTree();

// A container that SetPagesEnabled descends into (by its form-name prefix).
bool IsGroupBox(std::string_view control);

// Declares PageControl, its pages and their controls (the self-test check
// boxes with their Tags and ticks) into the form, in form order.
void DeclarePageTree(MemoryForm& form);

}  // namespace kelvo
