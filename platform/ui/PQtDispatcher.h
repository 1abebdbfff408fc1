#pragma once
// The program's main-thread dispatcher: calls posted from any thread run on
// the thread of the Qt event loop that owns this object (the GUI thread).
//
//   QApplication app(argc, argv);
//   PQtDispatcher dispatcher;            // on the GUI thread
//   MainDispatcher::Install(&dispatcher);
//   ... app.exec() ...
//   MainDispatcher::Install(nullptr);
#include <QObject>

#include "foundation/MainDispatcher.h"

class PQtDispatcher : public QObject, public tarvo::foundation::MainDispatcher {
public:
    // Binds to the calling thread, which must run the Qt event loop.
    PQtDispatcher();
    ~PQtDispatcher() override;

    void Post(Call call) override;
    void PostDelayed(double seconds, Call call) override;
    bool IsMainThread() const override;
};
