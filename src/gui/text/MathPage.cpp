// The " 数学篇" page: whole-number division, remainder and rounded-up division of two fields, and the
// proportional width and height calculator.
#include "gui/text/MathPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValidator>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/text/ParseInteger.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/EventCallback.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {
namespace {

// A spin field without limits whose text may hold anything; what does not read counts as 0.
class TSpinEdit : public QSpinBox {
 public:
  TSpinEdit() {
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setFixedWidth(110);
  }

 protected:
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
  int valueFromText(const QString& text) const override { return text::TryParseInteger(ToAnsi(text)).value_or(0); }
  void fixup(QString&) const override {}
};

std::int32_t FieldValue(const QString& text) { return text::TryParseInteger(ToAnsi(text)).value_or(0); }

// What the processor's floating-point division reports for x / 0.
[[noreturn]] void ThrowFloatDivision(bool dividendIsZero) {
  throw std::domain_error(dividendIsZero ? "Invalid floating point operation" : "Floating point division by zero");
}

// Integer division is checked before it runs: in C++ both failures are undefined behaviour.
void CheckIntegerDivision(std::int32_t a, std::int32_t b) {
  if (b == 0) throw std::domain_error("Division by zero");
  if (a == std::numeric_limits<std::int32_t>::min() && b == -1) throw std::overflow_error("Integer overflow");
}

// Ceil of p / q in floating point, p a 64-bit integer product.
std::int64_t CeilOfQuotient(std::int64_t p, std::int32_t q) {
  if (q == 0) ThrowFloatDivision(p == 0);
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(p) / static_cast<double>(q)));
}

// The calculator's fields take an optional minus and at most ten ASCII digits, as the pattern
// "-?\d{0,10}" would. Checked by hand: a regular-expression validator compiles its pattern on the
// first setText, which cost 4 ms of the start-up.
class TNumericFieldValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    const qsizetype digitsFrom = input.startsWith(u'-') ? 1 : 0;
    if (input.size() - digitsFrom > 10) return Invalid;
    for (qsizetype i = digitsFrom; i < input.size(); ++i) {
      if (input[i] < u'0' || input[i] > u'9') return Invalid;
    }
    return Acceptable;
  }
};

QLineEdit* NewNumericEdit(const char* objectName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(objectName));
  edit->setValidator(new TNumericFieldValidator(edit));
  edit->setAlignment(Qt::AlignRight);
  edit->setFixedWidth(110);
  return edit;
}

}  // namespace

TMathPage::TMathPage(std::function<void(const QString& entry)> appendLog) : appendLog_(std::move(appendLog)) {
  setObjectName(QStringLiteral("TabSheet4"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(10, 12, 10, 10);
  page->setSpacing(10);

  SpinEdit1 = new TSpinEdit;
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setAccessibleName(QStringLiteral("数值A"));
  SpinEdit2 = new TSpinEdit;
  SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
  SpinEdit2->setAccessibleName(QStringLiteral("数值B"));
  for (QSpinBox* spin : {SpinEdit1, SpinEdit2}) SetHint(spin, QStringLiteral("输入数学计算或比例值"));
  SpinEdit1->setValue(100);
  SpinEdit2->setValue(30);
  auto* fields = new QHBoxLayout;
  fields->addWidget(SpinEdit1);
  fields->addWidget(SpinEdit2);
  fields->addStretch(1);
  page->addLayout(fields);

  Button23 = new QPushButton(QStringLiteral("Div(整除)"));
  Button23->setObjectName(QStringLiteral("Button23"));
  Button22 = new QPushButton(QStringLiteral("Mod(取余)"));
  Button22->setObjectName(QStringLiteral("Button22"));
  Button34 = new QPushButton(QStringLiteral("Ceil取进整"));
  Button34->setObjectName(QStringLiteral("Button34"));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {Button23, Button22, Button34}) buttons->addWidget(button);
  buttons->addStretch(1);
  page->addLayout(buttons);

  RzGroupBox2 = new QGroupBox(QStringLiteral("    ↓等比例计算↓   "));
  RzGroupBox2->setObjectName(QStringLiteral("RzGroupBox2"));
  RzNumericEdit1 = NewNumericEdit("RzNumericEdit1");
  RzNumericEdit2 = NewNumericEdit("RzNumericEdit2");
  auto* grid = new QGridLayout(RzGroupBox2);
  auto* widthLabel = new QLabel(QStringLiteral("Width"));
  widthLabel->setBuddy(RzNumericEdit1);
  auto* heightLabel = new QLabel(QStringLiteral("Height"));
  heightLabel->setBuddy(RzNumericEdit2);
  grid->addWidget(widthLabel, 0, 0);
  grid->addWidget(RzNumericEdit1, 0, 1);
  grid->addWidget(heightLabel, 1, 0);
  grid->addWidget(RzNumericEdit2, 1, 1);
  grid->setColumnStretch(2, 1);
  page->addWidget(RzGroupBox2);
  page->addStretch(1);

  connect(Button23, &QPushButton::clicked, this, Guarded([this] { Button23Click(); }));
  connect(Button22, &QPushButton::clicked, this, Guarded([this] { Button22Click(); }));
  connect(Button34, &QPushButton::clicked, this, Guarded([this] { Button34Click(); }));
  connect(RzNumericEdit1, &QLineEdit::textChanged, this, Guarded([this] { RzNumericEdit1Change(); }));
  connect(RzNumericEdit2, &QLineEdit::textChanged, this, Guarded([this] { RzNumericEdit2Change(); }));
  new TEventCallback(RzNumericEdit1, QEvent::FocusIn,
                     [this](QEvent*) { RunGuarded([this] { RzNumericEdit1Enter(); }); });
  new TEventCallback(RzNumericEdit2, QEvent::FocusIn,
                     [this](QEvent*) { RunGuarded([this] { RzNumericEdit2Enter(); }); });
}

void TMathPage::InitCalculator() {
  // Neither field drives until one of them is entered; both start at 0.
  WidthDrives = false;
  RzNumericEdit1->setText(QStringLiteral("0"));
  RzNumericEdit2->setText(QStringLiteral("0"));
}

void TMathPage::Button23Click() {
  const std::int32_t a = FieldValue(SpinEdit1->text());
  const std::int32_t b = FieldValue(SpinEdit2->text());
  CheckIntegerDivision(a, b);
  appendLog_(QString::number(a / b));
}

void TMathPage::Button22Click() {
  const std::int32_t a = FieldValue(SpinEdit1->text());
  const std::int32_t b = FieldValue(SpinEdit2->text());
  CheckIntegerDivision(a, b);
  appendLog_(QString::number(a % b));
}

void TMathPage::Button34Click() {
  const std::int32_t a = FieldValue(SpinEdit1->text());
  const std::int32_t b = FieldValue(SpinEdit2->text());
  appendLog_(QString::number(CeilOfQuotient(a, b)));
}

void TMathPage::RzNumericEdit1Change() {
  if (!WidthDrives) return;
  const std::int64_t product =
      static_cast<std::int64_t>(FieldValue(RzNumericEdit1->text())) * FieldValue(SpinEdit2->text());
  // Setting Height runs its own change handler, which does nothing while width drives.
  RzNumericEdit2->setText(QString::number(CeilOfQuotient(product, FieldValue(SpinEdit1->text()))));
}

void TMathPage::RzNumericEdit2Change() {
  if (WidthDrives) return;
  const std::int64_t product =
      static_cast<std::int64_t>(FieldValue(RzNumericEdit2->text())) * FieldValue(SpinEdit1->text());
  RzNumericEdit1->setText(QString::number(CeilOfQuotient(product, FieldValue(SpinEdit2->text()))));
}

void TMathPage::RzNumericEdit1Enter() { WidthDrives = true; }
void TMathPage::RzNumericEdit2Enter() { WidthDrives = false; }

}  // namespace quillmox::gui
