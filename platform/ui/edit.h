#pragma once
// Edit: a single-line EDIT control with a background colour, a font colour,
// an optional border and the key events the data-aware controls build on.
//
// on_key_down and on_key_press run before the EDIT's own handling; a key or
// character set to 0 goes no further.
#include <functional>

#include "platform/ui/control.h"
#include "platform/ui/keys.h"

namespace ui {

class Edit : public Control {
 public:
  explicit Edit(Control* parent, bool border = true);
  ~Edit() override;

  void set_color(Color color) override;
  void set_read_only(bool read_only);
  bool read_only() const;
  void select_all();
  void set_max_length(int length);
  bool modified() const;
  void set_modified(bool modified);

  std::function<void(Edit&, WORD& key, Shift shift)> on_key_down;
  std::function<void(Edit&, char& key)> on_key_press;
  // The text was changed by typing or by set_text.
  std::function<void(Edit&)> on_change;

 protected:
  void handle_message(Message& m) override;
  bool reflect(Message& m) override;

 private:
  HBRUSH brush_ = nullptr;
};

}  // namespace ui
