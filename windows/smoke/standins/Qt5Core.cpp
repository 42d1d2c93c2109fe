// Stand-in for the parts of Qt Core the plug-in calls on the smoke run: a QObject without a
// private part, a QTimer that only remembers its interval (the smoke host runs no event loop, so
// the monitor's tick never comes), and a connect that takes the slot object and frees it.
// Compiled against Qt's own headers, so the names and layouts are Qt's.
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <cstdio>

namespace {
const QMetaObject::SuperData noSuper(nullptr);
}

const QMetaObject QObject::staticMetaObject = {{noSuper, nullptr, nullptr, nullptr, nullptr, nullptr}};
const QMetaObject QTimer::staticMetaObject = {
    {QMetaObject::SuperData(&QObject::staticMetaObject), nullptr, nullptr, nullptr, nullptr, nullptr}};

QMetaObject* QObjectData::dynamicMetaObject() const
{
    return nullptr;
}

QObject::QObject(QObject*) : d_ptr(nullptr) {}
QObject::~QObject() {}
const QMetaObject* QObject::metaObject() const
{
    return &staticMetaObject;
}
void* QObject::qt_metacast(const char*)
{
    return nullptr;
}
int QObject::qt_metacall(QMetaObject::Call, int id, void**)
{
    return id;
}
bool QObject::event(QEvent*)
{
    return false;
}
bool QObject::eventFilter(QObject*, QEvent*)
{
    return false;
}
void QObject::timerEvent(QTimerEvent*) {}
void QObject::childEvent(QChildEvent*) {}
void QObject::customEvent(QEvent*) {}
void QObject::connectNotify(const QMetaMethod&) {}
void QObject::disconnectNotify(const QMetaMethod&) {}

QMetaObject::Connection QObject::connectImpl(const QObject* sender, void**, const QObject* receiver, void**,
    QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType, const int*, const QMetaObject*)
{
    std::fprintf(stderr, "stand-in Qt5Core: connect %p -> %p\n", static_cast<const void*>(sender),
        static_cast<const void*>(receiver));
    if (slot)
        slot->destroyIfLastRef();
    return QMetaObject::Connection();
}

QMetaObject::Connection::Connection() : d_ptr(nullptr) {}
QMetaObject::Connection::~Connection() {}

QTimer::QTimer(QObject* parent) : QObject(parent), id(-1), inter(0), del(0), single(0), nulltimer(0), type(0) {}
QTimer::~QTimer() {}
const QMetaObject* QTimer::metaObject() const
{
    return &staticMetaObject;
}
void* QTimer::qt_metacast(const char*)
{
    return nullptr;
}
int QTimer::qt_metacall(QMetaObject::Call, int id, void**)
{
    return id;
}
void QTimer::timerEvent(QTimerEvent*) {}
void QTimer::timeout(QPrivateSignal) {}

void QTimer::start(int msec)
{
    inter = msec;
    id = 1;
    std::fprintf(stderr, "stand-in Qt5Core: timer started, %d ms\n", msec);
}

void QTimer::stop()
{
    id = -1;
}
