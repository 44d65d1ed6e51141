// Sharing services by name.
#include "platform/Sharing.h"

#include "platform/SharedService.h"

namespace platform {

// Routes the free lookup functions to the provider in the shared slot, which falls back to
// NoSharing, a provider that reports no services and finds none. RecordingSharingProvider hands
// out a new RecordingService for each lookup of a listed name. All of those services write to the
// provider's single log vector, so anything they perform shows up in performed() even after the
// service object is dropped.
SharingService::~SharingService() = default;
SharingServiceProvider::~SharingServiceProvider() = default;

namespace {

class NoSharing : public SharingServiceProvider {
public:
    bool servicesAvailable() const override { return false; }
    std::shared_ptr<SharingService> sharingServiceNamed(const QString&) override { return nullptr; }
};

SharingServiceProvider& Provider() { return SharedService<SharingServiceProvider, NoSharing>(); }

class RecordingService : public SharingService {
public:
    RecordingService(QString name,
                     std::shared_ptr<std::vector<RecordingSharingProvider::Performed>> log)
        : m_name(std::move(name)), m_log(std::move(log)) {}
    QString name() const override { return m_name; }
    // The log is held by shared_ptr, so it survives whichever of the provider or the service is
    // destroyed first.
    void performWithItems(const QVariantList& items) override { m_log->push_back({m_name, items}); }

private:
    QString m_name;
    std::shared_ptr<std::vector<RecordingSharingProvider::Performed>> m_log;
};

}  // namespace

bool SharingServicesAvailable() { return Provider().servicesAvailable(); }

std::shared_ptr<SharingService> SharingServiceNamed(const QString& name) {
    // The provider is asked for a name only after it reports that services are available.
    if (!Provider().servicesAvailable()) return nullptr;
    return Provider().sharingServiceNamed(name);
}

void SetSharingServiceProvider(std::shared_ptr<SharingServiceProvider> provider) {
    SharedServiceSlot<SharingServiceProvider>() = std::move(provider);
}

std::shared_ptr<SharingService> RecordingSharingProvider::sharingServiceNamed(const QString& name) {
    // Only names given to the constructor are found, matched exactly.
    if (!m_names.contains(name)) return nullptr;
    return std::make_shared<RecordingService>(name, m_performed);
}

}  // namespace platform
