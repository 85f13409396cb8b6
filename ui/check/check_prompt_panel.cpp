#include "ui/check/check_prompt_panel.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/check/check_button.h"

namespace Gui {
namespace {

// Whole seconds left, rounded up: 30 when the prompt appears, 1 in its last second.
int64_t SecondsLeft(int64_t deadlineMs, int64_t nowUs) {
  const int64_t leftUs = deadlineMs * 1000 - nowUs;
  return leftUs <= 0 ? 0 : (leftUs + 999'999) / 1'000'000;
}

}  // namespace

PromptPanel::PromptPanel(QWidget* parent) {
  frame = new QGroupBox(QStringLiteral("Указание оператору"), parent);
  frame->setObjectName(QStringLiteral("frm_prompt"));
  text = new QLabel(frame);
  text->setObjectName(QStringLiteral("lbl_prompt"));
  text->setWordWrap(true);
  QFont big = text->font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  text->setFont(big);
  text->setMinimumHeight(QFontMetrics(big).lineSpacing() * 2);
  time = new QLabel(frame);
  time->setObjectName(QStringLiteral("lbl_prompt_time"));
  yes = MakeCheckButton(frame, "cmd_yes", QStringLiteral("Да"));
  no = MakeCheckButton(frame, "cmd_no", QStringLiteral("Нет"));
  skip = MakeCheckButton(frame, "cmd_skip", QStringLiteral("Пропустить"));
  auto* answers = new QHBoxLayout;
  answers->addWidget(time, 1);
  for (QPushButton* b : {yes, no, skip}) answers->addWidget(b);
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(frame);
  column->addWidget(text);
  column->addLayout(answers);
}

bool PromptPanel::Answered(const Check::Prompt& prompt) const {
  return answered_ && answered_->text == prompt.text && answered_->deadlineMs == prompt.deadlineMs;
}

bool PromptPanel::TakeAnswer(const std::optional<Check::Prompt>& prompt) {
  if (!prompt || Answered(*prompt)) return false;
  answered_ = *prompt;
  return true;
}

void PromptPanel::Show(const Check::CheckState& state, int64_t nowUs) {
  const std::optional<Check::Prompt>& prompt = state.prompt;
  if (!prompt || !Answered(*prompt)) answered_.reset();
  // Only a check under way asks anything: otherwise the results have its room.
  frame->setVisible(Check::CheckBusy(state));
  frame->setEnabled(prompt.has_value() && !answered_);
  text->setText(prompt ? QString::fromStdString(prompt->text) : QString());
  yes->setVisible(!prompt || prompt->yesNo);
  no->setVisible(!prompt || prompt->yesNo);
  skip->setVisible(!prompt || prompt->skip);
  ShowTime(prompt, nowUs);
}

void PromptPanel::ShowTime(const std::optional<Check::Prompt>& prompt, int64_t nowUs) {
  if (prompt && prompt->deadlineMs > 0) {
    time->setText(QStringLiteral("Осталось %1 с").arg(SecondsLeft(prompt->deadlineMs, nowUs)));
  } else {
    time->setText(QString());
  }
}

}  // namespace Gui
