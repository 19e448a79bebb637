// The authorities the user added (the caBundle setting) as the browsers see them. The engine
// trusts the system's store by itself, and the added authorities where its verifier could take
// them (engine_trust.h); a certificate of an added authority that still reaches the page as a
// certificate error is accepted only when this says the chain is sound.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace kestrel {

class AddedAuthorities {
  public:
    AddedAuthorities();
    ~AddedAuthorities();
    AddedAuthorities(const AddedAuthorities&) = delete;
    AddedAuthorities& operator=(const AddedAuthorities&) = delete;

    // Trusts the PEM certificates of the file in place of those trusted so far; the empty path
    // trusts none. False, trusting none, when the file cannot be read or holds no certificate.
    bool load(const QString& pemFile);
    bool empty() const;
    // The authorities trusted, DER, in the file's order.
    QList<QByteArray> certificates() const;

    // Whether the chain a server presented (DER, its own certificate first, then what it sent
    // to link it up) leads to one of the added authorities, with every signature on the way
    // verified, every certificate valid now, the server's certificate fit for a TLS server and
    // issued for host (a name or an IP address). Nothing outside the added authorities is
    // trusted here, the system's store included.
    bool vouchFor(const QList<QByteArray>& chain, const QString& host) const;

  private:
    struct Store;
    std::unique_ptr<Store> store_;
};

// The module's one set, which both browsers' pages consult (UI thread).
AddedAuthorities& addedAuthorities();

}  // namespace kestrel
