// The firmware panel looks at the file before the device: a file that cannot
// be an image gets a box naming the cause, one that may not be an image a
// question naming it and its size, whose default No sends nothing.
#include <QAbstractButton>

#include <algorithm>
#include <fstream>

#include "app/gauge_widget.h"
#include "app_fixture.h"
#include "sim_harness.h"
#include "inproc_sim.h"

namespace kelvo::app::test {
namespace {

using kelvo::test::InProcessSim;

class FirmwareFileBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    work = kelvo::test::MakeTempDir("kelvo-app-fwfile-");
    AddPort(5);
    device = std::make_unique<InProcessSim>(
        std::vector<std::string>{"--bootloader", "--firmware-out", work + "/received.bin"}, "COM5");
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
    window->ui().ComboBox_COM->setEditText(QStringLiteral("COM  5"));
  }
  void TearDown() override {
    window.reset();
    device.reset();
    std::filesystem::remove_all(work);
    WindowTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(work + "/" + name, std::ios::binary) << bytes;
    return work + "/" + name;
  }
  void Update(const std::string& file) {
    window->ui().Edit_fw_file->setText(QString::fromStdString(file));
    ClickAndWait(*window, window->ui().Button_Ymodem_TX);
  }

  std::string work;
  std::unique_ptr<InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

TEST_F(FirmwareFileBoxTest, RefusedFilesGetABoxNamingTheCauseAndThePortStaysShut) {
  const std::string empty = Write("empty.bin", "");
  const std::string big = Write("big.bin", std::string(600 * 1024, 'x'));
  const struct {
    std::string file, box;
  } cases[] = {
      {empty, empty + " open error!!\n" + empty + " is empty"},
      {big, big + " open error!!\n" + big + " is 614400 bytes, larger than 131072"},
      {work + "/none.bin", work + "/none.bin open error!!\n" + work + "/none.bin does not exist"},
      {" ", "  open error!!\nNo firmware file chosen: choose a .bin file with Browse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.boxes.clear();
    Update(c.file);
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{c.box});
  }
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(device->serial.opens, 0);
  // No step of an update was taken: the memo holds each refusal's end line only.
  std::vector<std::string> memo = MemoLines(*window, &Ui::TForm1::Memo_MP);
  memo.erase(std::remove(memo.begin(), memo.end(), std::string()), memo.end());
  EXPECT_EQ(memo, std::vector<std::string>(4, "Update: not started (file)"));
}

TEST_F(FirmwareFileBoxTest, AFileThatMayNotBeAnImageIsSentOnlyOnYes) {
  const std::string note = Write("notes.txt", "hello");
  const std::string question = note +
                               " (5 bytes): its name does not end in .bin and it is smaller than 1 KB, so it may "
                               "not be a firmware image.\nSend it to the device anyway?";
  Update(note);  // the scripted dialogs answer No, as the question's default button does
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{question});
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(device->serial.opens, 0);
  EXPECT_FALSE(std::filesystem::exists(work + "/received.bin"));

  dialogs.answers = {true};
  Update(note);
  EXPECT_EQ(dialogs.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."});
  EXPECT_EQ(kelvo::test::ReadFileBytes(work + "/received.bin"), "hello");
}

// A programmed device leaves the gauge in the colours of success; the next
// run starts in the gauge's own colours again.
TEST_F(FirmwareFileBoxTest, SuccessShowsInTheGaugesColours) {
  GaugeWidget* gauge = window->ui().CGauge_fwu;
  Update(Write("fw.bin", std::string(4096, '\x5A')));
  ASSERT_EQ(dialogs.boxes,
            std::vector<std::string>{"Firmware programmed successfully.\n Unplug and replug USB cable."});
  EXPECT_EQ(gauge->Percent(), 100);
  EXPECT_EQ(gauge->ForeColor(), QColor(0, 128, 0));
  EXPECT_EQ(gauge->BackColor(), QColor(Qt::white));

  Update(work + "/none.bin");
  EXPECT_EQ(gauge->ForeColor(), QColor(Qt::red));
  EXPECT_EQ(gauge->BackColor(), QColor(Qt::yellow));
}

}  // namespace
}  // namespace kelvo::app::test
