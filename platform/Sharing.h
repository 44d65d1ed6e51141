// Sharing services (messages, social networks, mail) that a picture and its
// text can be handed to, looked up by name. This desktop offers none; a
// provider can be put in place (tests use RecordingSharingProvider).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace platform {

class SharingService {
public:
    virtual ~SharingService();
    virtual QString name() const = 0;
    // Hands the items (text, images) to the service, which shows its own
    // sharing window.
    virtual void performWithItems(const QVariantList& items) = 0;
};

class SharingServiceProvider {
public:
    virtual ~SharingServiceProvider();
    virtual bool servicesAvailable() const = 0;
    // Null when there is no service of that name.
    virtual std::shared_ptr<SharingService> sharingServiceNamed(const QString& name) = 0;
};

// Whether this system offers sharing services at all.
bool SharingServicesAvailable();
// Null when there is none of that name.
std::shared_ptr<SharingService> SharingServiceNamed(const QString& name);
// Null brings back the default provider, which offers none.
void SetSharingServiceProvider(std::shared_ptr<SharingServiceProvider> provider);

// A provider of services that note what they were given.
class RecordingSharingProvider : public SharingServiceProvider {
public:
    struct Performed {
        QString service;
        QVariantList items;
    };

    explicit RecordingSharingProvider(QStringList serviceNames)
        : m_names(std::move(serviceNames)) {}

    bool servicesAvailable() const override { return true; }
    std::shared_ptr<SharingService> sharingServiceNamed(const QString& name) override;

    const std::vector<Performed>& performed() const { return *m_performed; }

private:
    QStringList m_names;
    std::shared_ptr<std::vector<Performed>> m_performed =
        std::make_shared<std::vector<Performed>>();
};

}  // namespace platform
