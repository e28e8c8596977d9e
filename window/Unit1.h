#pragma once

#include <cstdint>
#include <string>

#include "forms/Controls.h"
#include "forms/TForm.h"
#include "pictures/PictureFile.h"

// The main window: a picture, its quadtree preview, and three commands.
class TForm1 : public forms::TForm {
 public:
  // The window loads its picture from `picture_file` into memory of its own (a
  // headless run may name another file, and map it instead).
  explicit TForm1(std::string picture_file = "test.bmp",
                  forms::PictureReading reading = forms::PictureReading::kPrivateCopy);

  forms::TMemo* Memo1;
  forms::TButton* Button1;
  forms::TImage* Image1;
  forms::TImage* Image2;
  forms::TButton* Button2;
  forms::TButton* Button3;
  forms::TMemo* Memo2;
  forms::TMemo* Memo3;

  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button3Click();

 private:
  void CreateControls();

  std::string picture_file_;
  forms::PictureReading reading_;
};

// Preview pixels per picture pixel: pixel (x, y) is drawn as the square
// (6x, 6y)-(6x + 6, 6y + 6) on Image2.
inline constexpr std::int64_t kPreviewScale = 6;

// The one main window; valid from the start of its construction.
extern TForm1* Form1;
