// The engine module's plugin object: Qt's plugin loader finds it by the interface id, which it
// checks against the loader's before it runs any of the module's code.
#pragma once

#include <QObject>

#include "engine/engine_view.h"

namespace kestrel {

class EnginePlugin : public QObject, public EngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KESTREL_ENGINE_FACTORY_IID)
    Q_INTERFACES(kestrel::EngineFactory)
  public:
    EngineView* createView(const BrowserOptions& options, EngineViewEvents events,
                           QWidget* parent) override;
    bool trustAddedAuthorities(const QString& pemFile) override;
};

}  // namespace kestrel
