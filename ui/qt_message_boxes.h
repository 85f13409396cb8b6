#pragma once
// Message boxes as QMessageBox: error icon, OK/Cancel or Retry/Cancel.
#include <QString>
#include <optional>

#include "config/message_boxes.h"

namespace Gui {

class QtMessageBoxes final : public Module2::MessageBoxes {
 public:
  // With an answer given, every question is answered with it at once and no box is
  // shown (used only by the end-to-end tests, which cannot click).
  explicit QtMessageBoxes(std::optional<Module2::Answer> autoAnswer = std::nullopt) : autoAnswer_(autoAnswer) {}

  Module2::Answer AskError(Module2::Buttons buttons, const std::string& title, const std::string& text) override;
  // An automatic "cancel" answers No, any other Yes.
  Module2::Answer AskYesNo(const std::string& title, const std::string& text) override;

 private:
  std::optional<Module2::Answer> autoAnswer_;
};

// "ok", "cancel" or "retry" (any letter case); empty for anything else.
std::optional<Module2::Answer> ParseAnswer(const QString& text);

}  // namespace Gui
