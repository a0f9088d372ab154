#pragma once
// RichText: a multi-line text box, read-only by default, in its own
// background colour with one text colour and style for all of its text. It
// is a RichEdit 2.0 control (riched20.dll) when the system has one, else a
// multi-line EDIT. The bevel is the control's sunken client edge; the
// border width is kept free between the edge and the text.
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/panel.h"

namespace ui {

class RichText : public Control {
 public:
  explicit RichText(Control* parent);
  ~RichText() override;

  bool is_rich_edit() const { return rich_; }
  void set_lines(const std::vector<std::string>& lines);
  std::vector<std::string> lines() const;
  void set_read_only(bool read_only);
  void set_color(Color color) override;
  void set_font(const Font& font) override;
  void set_border_width(int width);
  void set_bevel(Bevel bevel);

 protected:
  void handle_message(Message& m) override;
  bool reflect(Message& m) override;

 private:
  void apply_text_format();
  void apply_margins();

  bool rich_ = false;
  int border_width_ = 0;
  HBRUSH brush_ = nullptr;
};

}  // namespace ui
