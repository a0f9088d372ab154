#pragma once
// Label: a line of static text in its font and colour. By default it takes
// its parent's colour as background; a transparent label draws the text
// only. Labels take no focus.
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/panel.h"

namespace ui {

class Label : public Control {
 public:
  explicit Label(Control* parent, const std::string& caption = {});

  const std::string& caption() const { return caption_; }
  void set_caption(const std::string& caption);
  void set_alignment(TextAlign alignment);
  void set_transparent(bool transparent);

 protected:
  void handle_message(Message& m) override;

 private:
  std::string caption_;
  TextAlign alignment_ = TextAlign::left;
  bool transparent_ = false;
};

}  // namespace ui
