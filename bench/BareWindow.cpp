// The yardstick of the start-up benchmark: an empty Qt main window of the program's size, built
// with the same compiler settings as the program and mapped the same way.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(774, 682);
  window.show();
  return application.exec();
}
