// Qt 5.15's own leak, without any of our code: QJsonDocument::fromJson on an object with a
// repeated key whose earlier value is an array leaks that value. The argument is how many arrays
// the object sits in (Qt's parser recurses two unnamed frames a level, so at a dozen levels the
// allocation stack LeakSanitizer keeps no longer reaches fromJson).
#include <QByteArray>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int depth = argc > 1 ? std::atoi(argv[1]) : 0;
    const QByteArray text = QByteArray(depth, '[') + R"({"":[""],"":[]})" + QByteArray(depth, ']');
    const QJsonDocument document = QJsonDocument::fromJson(text);
    std::printf("parsed: %s\n", document.isNull() ? "no" : "yes");
    return 0;
}
