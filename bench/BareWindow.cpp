// The yardstick of the start-up benchmark: an empty Qt main window of the program's size, built
// with the same compiler settings as the program and mapped the same way. With "--label" the
// window holds one label of Chinese text, so that the yardstick pays for the font set-up and the
// shaping of CJK text as the program does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

int main(int argc, char** argv) {
  const bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  if (withLabel) window.setCentralWidget(new QLabel(QStringLiteral("基础篇 常量篇 更新日志")));
  window.resize(774, 682);
  window.show();
  return application.exec();
}
