/*
 * Holds the control layout as one flat table of rows and replays it into a form. BuildTree makes
 * the rows, PageTree keeps a single copy of them, and DeclarePageTree walks that copy, adding each
 * control under its parent before setting its start state. Row order matters, since it becomes the
 * order in which a parent lists its children. The self-test check boxes are generated from
 * kTestItems, so that table also decides their Tags, ticks and visibility.
 */
#include "device/page_tree.h"

#include <vector>

#include "device/test_items.h"

namespace kelvo {
namespace {

std::vector<ControlDecl> BuildTree() {
  // Each row is name, parent, Tag, enabled, visible. MaskEdit_sno, with false and true, is
  // therefore shown but disabled.
  std::vector<ControlDecl> t = {
      {"TabSheet_login", kPageControl, kSettingsPageTag, true, true},
      {"TabSheet_logdata", kPageControl, kLogDataPageTag, true, true},
      {"TabSheet_Browse", kPageControl, kBrowsePageTag, true, true},
      {"TabBIT", kPageControl, kTestPageTag, true, true},
      // Settings
      {"Label_vers", "TabSheet_login", 0, true, true},
      {"Label3", "TabSheet_login", 0, true, true},
      {"MaskEdit_sno", "TabSheet_login", 0, false, true},
      {"Button_update_sno_bin", "TabSheet_login", 0, true, true},
      {"CheckBox_SNO_AUTO_INCREASE", "TabSheet_login", 0, true, false},
      {"Label4", "TabSheet_login", 0, true, true},
      {"Edit_username", "TabSheet_login", 0, true, true},
      {"Button_update_username_bin", "TabSheet_login", 0, true, true},
      // Log Data
      {"Label8", "TabSheet_logdata", 0, true, true},
      {"Edit_maximumpoints", "TabSheet_logdata", 0, true, true},
      {"Label_record_count", "TabSheet_logdata", 0, true, true},
      {"Edit_pointslogged", "TabSheet_logdata", 0, true, true},
      {"Button_downloadlog", "TabSheet_logdata", 0, true, true},
      {"TrackBar_Download", "TabSheet_logdata", 0, true, true},
      {"Button_Downloadx", "TabSheet_logdata", 0, true, true},
      {"Button_clearlog", "TabSheet_logdata", 0, true, true},
      {"Button_QuickClear", "TabSheet_logdata", 0, true, false},
      {"TRK_Download", "TabSheet_logdata", 0, true, true},
      {"TRK_Upload", "TabSheet_logdata", 0, true, true},
      {"TRK_Erase", "TabSheet_logdata", 0, true, true},
      {"Button_TRK_TO_RMC", "TabSheet_logdata", 0, true, true},
      {"GroupBox1", "TabSheet_logdata", 0, true, true},
      {"Edit_Filename", "GroupBox1", 0, true, true},
      {"Button_Browse", "GroupBox1", 0, true, true},
      {"BitBtn_offline_convert", "TabSheet_logdata", 0, true, true},
      {"CheckBox_Google_Earth_View", "TabSheet_logdata", 0, true, true},
      {"CheckBox_splite_track", "TabSheet_logdata", 0, true, false},
      {"CheckBox_native_writer", "TabSheet_logdata", 0, true, true},
      {"Label_convert_statistic", "TabSheet_logdata", 0, true, true},
      {"CGauge_uart", "TabSheet_logdata", 1, true, true},
      {"Button_PK_size", "TabSheet_logdata", 0, true, false},
      {"Edit_pk_size", "TabSheet_logdata", 0, true, false},
      {"Button_querylogstatus", "TabSheet_logdata", 0, true, true},
      {"Button_ChangeBaudRate", "TabSheet_logdata", 0, true, true},
      {"RadioGroup_logformat", "TabSheet_logdata", 0, true, true},
      {"Button_", "TabSheet_logdata", 0, true, true},
      // Browse
      {"StringGrid1", "TabSheet_Browse", kPointGridTag, true, true},
      {"Edit_StringGrid", "TabSheet_Browse", 0, false, true},
      {"BitBtn_MapView", "TabSheet_Browse", 0, true, false},
      // Test
      {kTestItemGroup, "TabBIT", 0, true, true},
  };
  // The one flag shownAtStart fills both enabled and visible, so the item with Tag 13 starts
  // disabled as well as hidden. Running the loop here puts the check boxes ahead of the group's
  // images, labels and buttons.
  for (const TestItem& item : kTestItems)
    t.push_back({item.checkBox, kTestItemGroup, item.tag, item.shownAtStart, item.shownAtStart});
  t.insert(t.end(), {
      {"ImageGRAY", kTestItemGroup, 0, true, true},
      {"ImageGREEN", kTestItemGroup, 0, true, false},
      {"ImageRED", kTestItemGroup, 0, true, false},
      {"ImageYELLOWx", kTestItemGroup, 0, true, false},
      {"Label1", kTestItemGroup, 0, true, true},
      {"Label5", kTestItemGroup, 0, true, true},
      {"Label2_ver", kTestItemGroup, 0, true, true},
      {"Edit_batt", kTestItemGroup, 0, true, true},
      {"Edit_BPM", kTestItemGroup, 0, true, false},
      {"BitBtn_Test", kTestItemGroup, 0, true, true},
      {"Button_VCON_ON", kTestItemGroup, 0, true, false},
      {"Button_GPSVCOM_OFF", kTestItemGroup, 0, true, false},
      {"Button_GPSPWRON", kTestItemGroup, 0, true, false},
      {"Button_GPSPWROFF", kTestItemGroup, 0, true, false},
      {"Button_GPS_ColdStart", kTestItemGroup, 0, true, false},
      {"Button_Reboot", kTestItemGroup, 0, true, false},
  });
  return t;
}

}  // namespace

// Built on the first call and not changed afterwards, so the returned span stays valid after the
// call and later calls see the same rows.
std::span<const ControlDecl> PageTree() {
  static const std::vector<ControlDecl> tree = BuildTree();
  return tree;
}

// With a start position of 0, rfind can match only at the very beginning: GroupBox1 is a group
// box, RadioGroup_logformat is not.
bool IsGroupBox(std::string_view control) { return control.rfind("GroupBox", 0) == 0; }

// Safe to call again on a form that already has its pages: AddControl appends to the parent's list
// each time, so a second pass would list every child twice and reset enabled and visible.
void DeclarePageTree(MemoryForm& form) {
  // The children are checked too, because a setter called earlier can have created a bare
  // PageControl record that has no pages yet.
  if (const MemoryForm::Control* existing = form.Find(kPageControl);
      existing != nullptr && !existing->children.empty())
    return;  // declared already
  // The root has no row in PageTree, so it is added here, without a parent.
  MemoryForm::Control& pageControl = form.AddControl(kPageControl);
  pageControl.enabled = false;  // disabled in the form
  // AddControl takes only the name, parent and Tag. The two state flags are set through the
  // reference it returns, replacing the record's defaults of enabled and visible.
  for (const ControlDecl& d : PageTree()) {
    MemoryForm::Control& c = form.AddControl(d.name, d.parent, d.tag);
    c.enabled = d.enabled;
    c.visible = d.visible;
  }
  // The rows carry no tick, so ticks are set in a pass of their own, on the records the loop above
  // has declared.
  for (const TestItem& item : kTestItems) form.control(item.checkBox).checked = item.tickedAtStart;
  form.SetText("Edit_BPM", "0");
  form.SetText("Edit_maximumpoints", "0");
  form.SetText("Edit_pointslogged", "0");
  form.SetText("Edit_pk_size", "8");
}

}  // namespace kelvo
