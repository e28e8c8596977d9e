#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace test_support {

// The toolkit for a whole test program, closed before the program's exit: left
// to the exit handlers, it would tear down the keyboard device that the first
// key event made after the registry that device leaves on its way out.
// Register it once per program with ::testing::AddGlobalTestEnvironment.
class QtToolkit : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[9] = "quadmesh";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

}  // namespace test_support
