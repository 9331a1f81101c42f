// Which controls sit on which page of PageControl (and in which group box),
// with the page Tags that SetPagesEnabled looks at. The Qt window builds the
// same tree from real widgets; the command line and the tests declare it into
// a MemoryForm with DeclarePageTree.
#pragma once

#include <span>
#include <string_view>

#include "link/memory_form.h"

namespace kelvo {

inline constexpr const char* kPageControl = "PageControl";
inline constexpr int kLogDataPageTag = 77;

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
