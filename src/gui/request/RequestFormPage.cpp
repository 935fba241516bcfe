// The request form on the " 基础篇" page: its fields, the reset, the file chooser, and the fields
// read and written as one value.
#include "gui/request/RequestFormPage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/ParamCharset.h"
#include "core/request/FormHints.h"
#include "core/request/FormLists.h"
#include "core/request/Methods.h"
#include "core/text/AsciiCase.h"
#include "core/text/LineEnds.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/request/LineFittedBox.h"

namespace quillmox::gui {
namespace {

QLabel* NewFormLabel(const char* objectName, const char* caption, QWidget* buddy, const char* hint = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setObjectName(QString::fromLatin1(objectName));
  StyleFormLabel(label);
  label->setBuddy(buddy);
  if (hint != nullptr) SetHint(label, QString::fromUtf8(hint));
  return label;
}

QLineEdit* NewEdit(const char* objectName, const char* hint, const QColor& color) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(objectName));
  if (hint != nullptr) SetHint(edit, QString::fromUtf8(hint));
  SetTextColor(edit, color);
  edit->setFixedHeight(20);
  return edit;
}

// As wide as its longest item, so that the current one always shows whole.
template <std::size_t N>
QComboBox* NewList(const char* objectName, const std::array<std::string_view, N>& items) {
  auto* list = new QComboBox;
  list->setObjectName(QString::fromLatin1(objectName));
  list->setEditable(false);  // the lists accept only their items
  for (const std::string_view item : items) {
    list->addItem(QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size())));
  }
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  list->setFixedHeight(20);
  list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return list;
}

QPushButton* NewButton(const char* objectName, const char* caption, int width, const char* hint = nullptr) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(QString::fromLatin1(objectName));
  button->setFixedSize(width, 25);
  if (hint != nullptr) SetHint(button, QString::fromUtf8(hint));
  return button;
}

constexpr std::array<std::string_view, 2> kParamCharsets = {records::kGbkName, records::kUtf8Name};
constexpr const char* kParamCharsetHint =
    "URL、参数和请求头中的中文等按哪种编码发出\r\n"
    "GBK：程序自己的文字，默认\r\n"
    "UTF-8：如今多数服务器所要的；表单格式的请求体中写成 %XX，#url…# 与 #md5…# 也按 UTF-8 计算";

// Selects the item whose text equals the value, letter case ignored; none when no item does.
void SelectByText(QComboBox* box, const std::string& value) {
  int found = -1;
  for (int i = 0; i < box->count() && found < 0; ++i) {
    if (text::EqualsNoCase(ToAnsi(box->itemText(i)), value)) found = i;
  }
  box->setCurrentIndex(found);
}

// A box holds line breaks as LF; a text from a record or a curl command may carry CR LF.
QString BoxText(const std::string& ansi) {
  QString text = FromAnsi(ansi);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

TRequestFormPage::TRequestFormPage(TWindowServices& services, TSubmitRuns& runs, TRequestFormHooks hooks,
                                   QWidget& window)
    : services_(services), runs_(runs), hooks_(std::move(hooks)), window_(window) {
  setObjectName(QStringLiteral("TabSheet50"));
  BuildForm();
  BuildSubmitButtons();
  BuildCurlCommands();
}

// The runs are the window's and may have gone already: nothing here touches them.
TRequestFormPage::~TRequestFormPage() = default;

void TRequestFormPage::BuildForm() {
  Edit49 = NewEdit("Edit49", "保存名称", kBlue);
  RzComboBox36 = NewList("RzComboBox36", request::kRequestMethodNames);
  Edit2 = NewEdit("Edit2", nullptr, kBlue);
  SetHint(Edit2, FromAnsi(request::UserAgentHint()));
  RzComboBox1 = NewList("RzComboBox1", request::kContentTypes);
  RzComboBox1->view()->setMinimumWidth(210);
  RzComboBoxCharset = NewList("RzComboBoxCharset", kParamCharsets);
  RzComboBoxCharset->setAccessibleName(QStringLiteral("参数编码"));
  SetHint(RzComboBoxCharset, QString::fromUtf8(kParamCharsetHint));
  // The User-Agent field shares its row with the Content-Type list; it keeps a usable width.
  Edit2->setMinimumWidth(120);
  Edit45 = NewEdit("Edit45", "来源", kBlue);
  Memo42 = new QPlainTextEdit;
  Memo42->setObjectName(QStringLiteral("Memo42"));
  Memo42->setTabChangesFocus(true);
  Memo42->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo42->setPlaceholderText(QStringLiteral("每行一个「名称: 值」\n如 Authorization: Bearer #token#"));
  // Two lines at least, up to six as the headers grow; more scroll.
  FitHeightToLines(*Memo42, 2, 6);
  SetTextColor(Memo42, kBlue);
  SetHint(Memo42, QStringLiteral("额外的请求头，每行一个「名称: 值」，值中的记号与常量按 URL 的规则展开。\r\n"
                                 "与固定请求头同名的（Accept、User-Agent、Referer、Content-Type 等）替换它，\r\n"
                                 "Cookie 加在共用 Cookie 之后；Host 与 Content-Length 由程序填写。"));
  MemoExtract = new QPlainTextEdit;
  MemoExtract->setObjectName(QStringLiteral("MemoExtract"));
  MemoExtract->setAccessibleName(QStringLiteral("提取"));
  MemoExtract->setTabChangesFocus(true);
  MemoExtract->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoExtract->setPlaceholderText(QStringLiteral("每行一条，如\ntoken=json:$.data.token\nsid=cookie:PHPSESSID"));
  // It fills the height of the two rows beside it and never makes them higher.
  MemoExtract->setMinimumHeight(2 * MemoExtract->fontMetrics().lineSpacing() + 10);
  MemoExtract->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  SetTextColor(MemoExtract, kBlue);
  SetHint(MemoExtract,
          QStringLiteral("从每次返回中取值，作为常量 #名称# 用于之后的请求（本次及之后的提交）。\r\n"
                         "每行一条：名称=json:$.data.token、名称=header:X-Token、名称=cookie:sid、\r\n"
                         "名称=regex:token=\"([^\"]+)\"（取第一个分组）或 名称=status；以 # 开头的行是注释。\r\n"
                         "取不到值时，该次请求记为失败。"));
  Edit44 = NewEdit("Edit44", "Http请求地址(支持https协议)", kBlue);
  Memo38 = new QPlainTextEdit;
  Memo38->setObjectName(QStringLiteral("Memo38"));
  Memo38->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo38->setTabChangesFocus(true);
  // At least 72 px high, and taller with the window: its own preferred height (192) is ignored, so
  // in a window of 774 × 682 it keeps 72.
  Memo38->setMinimumHeight(72);
  Memo38->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  SetTextColor(Memo38, kRed);
  MemoAssert = new QPlainTextEdit;
  MemoAssert->setObjectName(QStringLiteral("MemoAssert"));
  MemoAssert->setAccessibleName(QStringLiteral("断言"));
  MemoAssert->setTabChangesFocus(true);
  MemoAssert->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoAssert->setPlaceholderText(QStringLiteral("每行一项，如\nstatus == 200\njson $.code == 0"));
  // Beside the parameters, under the extraction rules and as wide; as tall as the parameters.
  MemoAssert->setMinimumHeight(40);
  MemoAssert->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  SetTextColor(MemoAssert, kBlue);
  SetHint(MemoAssert, QStringLiteral("每次返回后逐项检查，任一项不成立则本次请求算作失败。\r\n"
                                     "status == 200、status in 200..299、time < 500ms、size < 1MB、\r\n"
                                     "body contains 成功、body matches 正则、header Content-Type contains json、\r\n"
                                     "json $.code == 0、json $.data.items length > 0、cookie sid exists"));
  Edit1 = NewEdit("Edit1", "上传本地文件的路径", kBlue);
  SpeedButton6 = new QToolButton;
  SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
  SpeedButton6->setText(QStringLiteral("…"));
  SpeedButton6->setAccessibleName(QStringLiteral("选择要上传的文件"));
  SpeedButton6->setFixedSize(23, 21);
  SetHint(SpeedButton6, QStringLiteral("选择要上传的文件"));
  Edit46 = NewEdit("Edit46", "执行次数", Qt::black);
  Edit46->setFixedWidth(64);
  Edit46->setText(QStringLiteral("1"));
  RzCheckBox1 = new QCheckBox(QStringLiteral("请求后显示Response"));
  RzCheckBox1->setObjectName(QStringLiteral("RzCheckBox1"));
  Button282 = NewButton("Button282", "重置", 50, "清空以上信息");
  Button271 = NewButton("Button271", "提交请求(原)", 86);
  Button281 = NewButton("Button281", "提交请求(转)", 86);
  Button1 = NewButton("Button1", "提交请求(内)", 86);
  ButtonStop = NewButton("ButtonStop", "停止", 50);
  Button280 = NewButton("Button280", "保存>>", 50, "保存记录");

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 4);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);
  grid->setColumnStretch(1, 1);

  // The lists stand right of their fields, each row on its own, so that each field takes what its
  // list leaves.
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(Edit49, 1);
  nameRow->addSpacing(4);
  nameRow->addWidget(NewFormLabel("LabelMethod", "提交动作", RzComboBox36));
  nameRow->addWidget(RzComboBox36);
  grid->addWidget(NewFormLabel("LabelSaveName", "保存名称", Edit49), 0, 0);
  grid->addLayout(nameRow, 0, 1, 1, 3);

  auto* agentRow = new QHBoxLayout;
  agentRow->addWidget(Edit2, 1);
  agentRow->addSpacing(4);
  agentRow->addWidget(NewFormLabel("LabelContentType", "编码格式", RzComboBox1,
                                   "Content-Type\r\n默认为 application/x-www-form-urlencoded"));
  agentRow->addWidget(RzComboBox1);
  agentRow->addSpacing(4);
  agentRow->addWidget(NewFormLabel("LabelCharset", "参数编码", RzComboBoxCharset, kParamCharsetHint));
  agentRow->addWidget(RzComboBoxCharset);
  grid->addWidget(NewFormLabel("LabelUserAgent", "UA信息", Edit2, "User-Agent"), 1, 0);
  grid->addLayout(agentRow, 1, 1, 1, 3);

  grid->addWidget(NewFormLabel("LabelReferer", "Referer", Edit45, "来源"), 2, 0);
  grid->addWidget(Edit45, 2, 1);
  grid->addWidget(NewFormLabel("LabelHeaders", "请求头", Memo42, "额外的请求头"), 3, 0, Qt::AlignTop);
  grid->addWidget(Memo42, 3, 1);
  // Beside Referer and the headers, as high as both: the form keeps its height.
  grid->addWidget(NewFormLabel("LabelExtract", "提取", MemoExtract, "从返回中取值作为常量"), 2, 2, Qt::AlignTop);
  grid->addWidget(MemoExtract, 2, 3, 2, 1);
  grid->setColumnStretch(3, 1);
  grid->addWidget(NewFormLabel("LabelUrl", "URL", Edit44, "提交地址"), 4, 0);
  grid->addWidget(Edit44, 4, 1, 1, 3);
  grid->addWidget(NewFormLabel("LabelParams", "参数", Memo38), 5, 0, Qt::AlignTop);
  grid->addWidget(Memo38, 5, 1);
  grid->addWidget(NewFormLabel("LabelAssert", "断言", MemoAssert, "对返回的检查，每行一项"), 5, 2, Qt::AlignTop);
  grid->addWidget(MemoAssert, 5, 3);

  auto* fileRow = new QHBoxLayout;
  fileRow->setSpacing(2);
  fileRow->addWidget(Edit1, 1);
  fileRow->addWidget(SpeedButton6);
  grid->addWidget(NewFormLabel("LabelFile", "选择文件", Edit1), 6, 0);
  grid->addLayout(fileRow, 6, 1, 1, 3);

  auto* repeatRow = new QHBoxLayout;
  repeatRow->addWidget(Edit46);
  repeatRow->addSpacing(8);
  repeatRow->addWidget(RzCheckBox1);
  repeatRow->addStretch(1);
  repeatRow->addWidget(Button282);
  grid->addWidget(NewFormLabel("LabelRepeat", "执行次数", Edit46, "执行次数"), 7, 0);
  grid->addLayout(repeatRow, 7, 1, 1, 3);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(Button271);
  buttonRow->addWidget(Button281);
  buttonRow->addWidget(Button1);
  buttonRow->addWidget(ButtonStop);
  buttonRow->addStretch(1);
  buttonRow->addWidget(Button280);
  grid->addLayout(buttonRow, 8, 0, 1, 4);
  grid->setRowStretch(5, 1);  // the parameter box takes the page's extra height

  connect(Button282, &QPushButton::clicked, this, Guarded([this] { Button282Click(); }));
  connect(SpeedButton6, &QToolButton::clicked, this, Guarded([this] { SpeedButton6Click(); }));
  connect(RzComboBox1, &QComboBox::currentIndexChanged, this, Guarded([this] { RzComboBox1Change(); }));
  connect(Button280, &QPushButton::clicked, this, Guarded([this] {
            if (SaveRequested) SaveRequested();
          }));
  repeatRow_ = repeatRow;
}

void TRequestFormPage::Button282Click() {
  Edit49->clear();
  RzComboBox36->setCurrentIndex(0);
  RzComboBox1->setCurrentIndex(0);
  RzComboBoxCharset->setCurrentIndex(0);
  Edit45->clear();
  Edit44->setText(QStringLiteral("http://"));
  Memo38->clear();
  Edit46->setText(QStringLiteral("1"));
  Edit1->clear();
  Edit2->clear();
  Memo42->clear();
  MemoExtract->clear();
  MemoAssert->clear();
  RzComboBox1Change();
}

void TRequestFormPage::SpeedButton6Click() {
  // "*.*" names the entry as users know it; the pattern itself is "*", since on this platform
  // "*.*" would leave out every file without a dot in its name.
  const QString path = QFileDialog::getOpenFileName(&window_, QStringLiteral("请选择要上传的文件！"), QString(),
                                                    QStringLiteral("*.* (*)"));
  if (!path.isEmpty()) Edit1->setText(path);
}

void TRequestFormPage::RzComboBox1Change() { SetHint(RzComboBox1, RzComboBox1->currentText()); }

TRequestFormValues TRequestFormPage::ReadForm() const {
  TRequestFormValues values;
  values.Name = ToAnsi(Edit49->text());
  values.Method = ToAnsi(RzComboBox36->currentText());
  values.ContentType = ToAnsi(RzComboBox1->currentText());
  values.UserAgent = ToAnsi(Edit2->text());
  values.Url = ToAnsi(Edit44->text());
  values.Referer = ToAnsi(Edit45->text());
  values.Parameters = ToAnsi(Memo38->toPlainText());
  values.File = ToAnsi(Edit1->text());
  values.Repeat = ToAnsi(Edit46->text());
  values.Headers = text::WithCrLfLineEnds(ToAnsi(Memo42->toPlainText()));
  values.ParamCharset =
      records::ParamCharsetNamed(ToAnsi(RzComboBoxCharset->currentText())).value_or(records::TParamCharset::Gbk);
  values.Extract = text::WithCrLfLineEnds(ToAnsi(MemoExtract->toPlainText()));
  values.Assertions = text::WithCrLfLineEnds(ToAnsi(MemoAssert->toPlainText()));
  return values;
}

void TRequestFormPage::WriteForm(const TRequestFormValues& values) {
  Edit49->setText(FromAnsi(values.Name));
  SelectByText(RzComboBox36, values.Method);
  SelectByText(RzComboBox1, values.ContentType);
  Edit2->setText(FromAnsi(values.UserAgent));
  Edit44->setText(FromAnsi(values.Url));
  Edit45->setText(FromAnsi(values.Referer));
  Memo38->setPlainText(BoxText(values.Parameters));
  Edit1->setText(FromAnsi(values.File));
  Edit46->setText(FromAnsi(values.Repeat));
  Memo42->setPlainText(BoxText(values.Headers));
  SelectByText(RzComboBoxCharset, std::string(records::ParamCharsetName(values.ParamCharset)));
  MemoExtract->setPlainText(BoxText(values.Extract));
  MemoAssert->setPlainText(BoxText(values.Assertions));
  RzComboBox1Change();
}

void TRequestFormPage::FillBlankRepeatCount() {
  if (Edit46->text().trimmed().isEmpty()) Edit46->setText(QStringLiteral("1"));
}

}  // namespace quillmox::gui
