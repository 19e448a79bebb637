/*
 * Turns the user's PEM file into a set of trusted authorities and checks server chains against it
 * with OpenSSL. load() builds two forms of the same certificates: the X509_STORE that vouchFor()
 * verifies with, and the DER copies that certificates() hands to the engine's own verifier. Both
 * sit in one Store, put in place only when complete, so a null store_ means nothing is trusted and
 * vouchFor() refuses every chain.
 */
#include "engine/added_authorities.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QFile>
#include <QHostAddress>

#include "net/authorities.h"

namespace kestrel {

namespace {

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
// Frees the certificates in the stack along with it, so whatever is pushed must be owned by the
// stack.
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

using Cert = std::unique_ptr<X509, CertFree>;

// Null when the bytes do not parse. d2i_X509 moves the pointer it is given, hence the local one.
Cert fromDer(const QByteArray& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return Cert(d2i_X509(nullptr, &bytes, der.size()));
}

}  // namespace

struct AddedAuthorities::Store {
    std::unique_ptr<X509_STORE, StoreFree> store;
    QList<QByteArray> certificates;
};

// Defined here, where Store is complete: the unique_ptr member cannot delete it from the header's
// forward declaration.
AddedAuthorities::AddedAuthorities() = default;
AddedAuthorities::~AddedAuthorities() = default;

bool AddedAuthorities::load(const QString& pemFile) {
    // Dropped before anything can fail, so each false below leaves no authority trusted.
    store_.reset();
    if (pemFile.isEmpty()) return true;
    QFile file(pemFile);
    if (file.size() > qint64{kMaxAuthorityFileBytes} || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pem = file.read(qint64{kMaxAuthorityFileBytes});
    // The BIO reads pem in place without a copy, so pem has to outlive it.
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    auto store = std::make_unique<Store>();
    store->store.reset(X509_STORE_new());
    if (!bio || !store->store) return false;
    // Ends at the first read that gives no certificate, as at the end of the text. The store takes
    // its own reference, so cert may go after each round.
    while (Cert cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        if (X509_STORE_add_cert(store->store.get(), cert.get()) != 1) continue;
        // With no output buffer i2d_X509 only returns the length; the second call writes the bytes
        // and advances out.
        const int size = i2d_X509(cert.get(), nullptr);
        if (size <= 0) continue;
        QByteArray der(size, Qt::Uninitialized);
        auto* out = reinterpret_cast<unsigned char*>(der.data());
        if (i2d_X509(cert.get(), &out) == size) store->certificates.append(der);
    }
    if (store->certificates.isEmpty()) return false;
    store_ = std::move(store);
    return true;
}

bool AddedAuthorities::empty() const { return store_ == nullptr; }

QList<QByteArray> AddedAuthorities::certificates() const {
    return store_ != nullptr ? store_->certificates : QList<QByteArray>{};
}

bool AddedAuthorities::vouchFor(const QList<QByteArray>& chain, const QString& host) const {
    if (store_ == nullptr || chain.isEmpty() || host.isEmpty()) return false;
    const Cert leaf = fromDer(chain.front());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    if (!leaf || !untrusted) return false;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        Cert link = fromDer(chain[i]);
        if (!link || sk_X509_push(untrusted.get(), link.get()) == 0) return false;
        // The stack owns the certificate once the push has succeeded; releasing it earlier would
        // leak it on failure, keeping it would free it twice.
        link.release();
    }
    // Declared last, so freed first: the context only borrows leaf and untrusted.
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), store_->store.get(), leaf.get(), untrusted.get()) != 1) {
        return false;
    }
    // The default flags: a chain ends at a self-signed authority of the store (no partial
    // chains), with the current time, and the server's certificate must name the host.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    if (X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER) != 1) return false;
    const QByteArray name = host.toUtf8();
    const bool isAddress = !QHostAddress(host).isNull();
    if ((isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData())
                   : X509_VERIFY_PARAM_set1_host(param, name.constData(),
                                                 static_cast<size_t>(name.size()))) != 1) {
        return false;
    }
    return X509_verify_cert(context.get()) == 1;
}

AddedAuthorities& addedAuthorities() {
    static AddedAuthorities authorities;
    return authorities;
}

}  // namespace kestrel
