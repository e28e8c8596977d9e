/*
 * Builds the main window: sets the global Form1, the window's size and font, creates the controls,
 * then loads the picture into Image1. The buttons call the commands test (pixel dump), rekurzia
 * (mesh export) and Button3 (pixel probe).
 */
#include "window/Unit1.h"

#include <exception>

#include "forms/Application.h"
#include "pictures/PictureFile.h"
#include "window/MeshExport.h"
#include "window/PixelDump.h"

using namespace forms;

TForm1* Form1 = nullptr;

namespace {
constexpr TAnchors kAllSides{true, true, true, true};
}  // namespace

TForm1::TForm1(std::string picture_file, PictureReading reading)
    : picture_file_(std::move(picture_file)), reading_(reading) {
  // Form1 is set first, so code run during construction (controls, picture loading) can already
  // reach the window through it.
  Form1 = this;
  Caption = "Form1";
  Left = 154;
  Top = 65;
  Width = 1351;
  Height = 931;
  Color = clBtnFace;
  Font = TFont{"MS Sans Serif", -11, false, false};
  CreateControls();
  // A failing start-up (no picture, a broken one) is reported, and the window opens anyway.
  try {
    // A failure here is shown through ShowException instead of leaving the constructor, so the
    // window is built even without a picture.
    FormCreate();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
}

void TForm1::CreateControls() {
  Memo1 = AddControl<TMemo>("Memo1");
  Memo1->SetBounds(1050, 654, 604, 558);
  Memo1->Anchors = kAllSides;
  Memo1->Font = TFont{"Terminal", -16, true, true};
  Memo1->Lines.Add("Memo1");
  Memo1->ReadOnly = true;
  Memo1->ScrollBars = TScrollStyle::ssBoth;
  Memo1->Visible = false;
  Memo1->TabOrder = 0;

  Button1 = AddControl<TButton>("Button1");
  Button1->SetBounds(10, 6, 75, 25);
  Button1->Caption = "test";
  // Each handler captures this; it stays valid as long as the form lives.
  Button1->OnClick = [this] { Button1Click(); };
  Button1->TabOrder = 1;

  Image1 = AddControl<TImage>("Image1");
  Image1->SetBounds(846, 444, 85, 71);
  Image1->AutoSize = true;

  Image2 = AddControl<TImage>("Image2");
  Image2->SetBounds(4, 82, 834, 812);
  // Image2, the preview, follows the window on all four sides when it is resized.
  Image2->Anchors = kAllSides;

  Button2 = AddControl<TButton>("Button2");
  Button2->SetBounds(10, 36, 75, 25);
  Button2->Caption = "rekurzia";
  Button2->OnClick = [this] { Button2Click(); };
  Button2->TabOrder = 2;

  Button3 = AddControl<TButton>("Button3");
  Button3->SetBounds(246, 32, 75, 25);
  Button3->Caption = "Button3";
  Button3->OnClick = [this] { Button3Click(); };
  Button3->TabOrder = 3;

  Memo2 = AddControl<TMemo>("Memo2");
  Memo2->SetBounds(846, 10, 437, 427);
  Memo2->Lines.Add("Memo2");
  Memo2->ScrollBars = TScrollStyle::ssBoth;
  // Memo2 stays hidden until an export has written the file and shows its text.
  Memo2->Visible = false;
  Memo2->TabOrder = 4;

  Memo3 = AddControl<TMemo>("Memo3");
  Memo3->SetBounds(950, 94, 289, 307);
  Memo3->Lines.Add("Memo3");
  Memo3->Visible = false;
  Memo3->TabOrder = 5;
}

// The picture is read as the constructor's reading mode asks.
void TForm1::FormCreate() { Image1->SetPicture(LoadBitmapFile(picture_file_, reading_)); }

void TForm1::Button1Click() { DumpPixels(); }

void TForm1::Button2Click() { ExportMesh(); }

void TForm1::Button3Click() { ProbePixel(); }
