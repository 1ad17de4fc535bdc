#include "state.h"

#include <QJsonDocument>

namespace vm::cloud {

namespace {

constexpr size_t kMaxJobsPerCommit = 1024;

const Error kStorageFailure{Code::ServiceUnavailable, "storage failure", 1.0};

QString filterKey(const QString& type, const QString& field, const QJsonObject& typed) {
    return type + QChar(0x1f) + field + QChar(0x1f) + typedValueKey(typed);
}

} // namespace

QByteArray renderRecord(const Record& r) {
    return QJsonDocument(recordToJson(r)).toJson(QJsonDocument::Compact);
}

State::State(std::unique_ptr<DurableStore> store) : m_store(std::move(store)) {}

State::~State() { stop(); }

bool State::load(QString* error) {
    DurableStore::Sink sink;
    sink.account = [this](const QString& a) { m_accounts.insert(a); };
    sink.record = [this](Record r, qint64 id) {
        auto stored = std::make_shared<StoredRecord>();
        stored->json = renderRecord(r);
        stored->record = std::move(r);
        stored->id = id;
        insertRecord(std::move(stored));
    };
    sink.owner = [this](const QString& id, const QString& account) { m_owners.emplace(id, account); };
    sink.subscription = [this](Subscription s) { insertSubscription(std::make_shared<Subscription>(std::move(s))); };
    return m_store->load(sink, error);
}

void State::start() {
    m_writer = std::thread([this] { writerLoop(); });
}

void State::stop() {
    {
        std::lock_guard g(m_queueLock);
        m_stopping = true;
    }
    m_queued.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

bool State::knowsAccount(const QString& account) const {
    std::shared_lock g(m_lock);
    return m_accounts.count(account) != 0;
}

RecordPtr State::record(const QString& name) const {
    std::shared_lock g(m_lock);
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : it->second;
}

std::vector<SubscriptionPtr> State::subscriptionsOf(const QString& account) const {
    std::shared_lock g(m_lock);
    const auto it = m_subsByAccount.find(account);
    return it == m_subsByAccount.end() ? std::vector<SubscriptionPtr>{} : it->second;
}

std::vector<SubscriptionPtr> State::subscribersOf(const Record& r, bool created) const {
    std::vector<SubscriptionPtr> out;
    std::shared_lock g(m_lock);
    for (auto it = r.fields.begin(); it != r.fields.end(); ++it) {
        const QJsonObject typed = it.value().toObject();
        if (typedValueKey(typed).isEmpty())
            continue;
        const auto subs = m_subsByFilter.find(filterKey(r.type, it.key(), typed));
        if (subs == m_subsByFilter.end())
            continue;
        for (const SubscriptionPtr& s : subs->second)
            if (s->matches(r, created))
                out.push_back(s);
    }
    return out;
}

std::variant<State::Page, Error> State::query(const QString& type, const QString& field, const QJsonObject& value,
                                             int limit, const QString& cursor) const {
    std::pair<double, qint64> after{-1e300, -1};
    if (!cursor.isEmpty()) {
        const QStringList parts = QString::fromUtf8(QByteArray::fromBase64(
            cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)).split(':');
        bool ok1 = false, ok2 = false;
        if (parts.size() == 2) {
            after.first = parts[0].toDouble(&ok1);
            after.second = parts[1].toLongLong(&ok2);
        }
        if (!ok1 || !ok2)
            return Error::invalid("the cursor is not one this service gave out");
    }
    Page page;
    std::shared_lock g(m_lock);
    const auto type_ = m_byType.find(type);
    if (type_ == m_byType.end())
        return page;
    for (auto it = type_->second.upper_bound(after); it != type_->second.end(); ++it) {
        const Record& rec = it->second->record;
        if (!sameTypedValue(rec.fields.value(field).toObject(), value))
            continue;
        if (int(page.records.size()) == limit) {
            const StoredRecord& last = *page.records.back();
            page.cursor = QString::fromLatin1(
                (QString::number(last.record.created, 'g', 17) + ':' + QString::number(last.id))
                    .toUtf8()
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            break;
        }
        page.records.push_back(it->second);
    }
    return page;
}

void State::enqueue(Job job) {
    {
        std::lock_guard g(m_queueLock);
        m_queue.push_back(std::move(job));
    }
    m_queued.notify_one();
}

void State::touchAccount(const QString& account, Done done) {
    enqueue({[this, account](DurableStore& store, Overlay& o) {
                 if (m_accounts.count(account) || o.accounts.count(account))
                     return true;
                 if (!store.addAccount(account, nowReferenceSeconds()))
                     return false;
                 o.accounts.insert(account);
                 return true;
             },
             [done](bool committed) { done(committed ? std::nullopt : std::optional<Error>(kStorageFailure)); }});
}

RecordPtr State::findRecord(const Overlay& o, const QString& name) const {
    if (const auto it = o.records.find(name); it != o.records.end())
        return it->second;
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : it->second;
}

QString State::ownerOf(const Overlay& o, const QString& id) const {
    if (const auto it = o.owners.find(id); it != o.owners.end())
        return it->second;
    const auto it = m_owners.find(id);
    return it == m_owners.end() ? QString() : it->second;
}

std::variant<State::Saved, Error> State::check(Overlay& o, const QString& account, Record& r, bool createOnly,
                                               QStringList* newClaims, RecordPtr* previous) const {
    auto formOrError = classifyName(r.name);
    if (auto* e = std::get_if<Error>(&formOrError))
        return *e;
    const NameForm form = std::get<NameForm>(formOrError);
    auto claimsOrError = checkRecordForm(r, form);
    if (auto* e = std::get_if<Error>(&claimsOrError))
        return *e;

    const RecordPtr prev = findRecord(o, r.name);
    if (prev) {
        if (createOnly || form.isPairing())
            return Error::taken("a record named " + r.name + " exists already");
        if (prev->record.creator != account)
            return Error::denied("only the account that created " + r.name + " may save it");
    }
    if (form.kind == NameForm::Approval || form.kind == NameForm::Decline || form.kind == NameForm::Join) {
        const RecordPtr invite = findRecord(o, "invite-" + form.code);
        if (!invite)
            return Error::unknown("no invite with the code of " + r.name);
        if (form.kind != NameForm::Join && invite->record.creator != account)
            return Error::denied("only the account that made the invite may answer its joins");
    }
    for (const QString& id : std::get<QStringList>(claimsOrError)) {
        const QString owner = ownerOf(o, id);
        if (owner.isEmpty())
            newClaims->append(id);
        else if (owner != account)
            return Error::denied("the owner id " + id + " belongs to another account");
    }
    const double now = nowReferenceSeconds();
    r.modified = now;
    r.created = prev ? prev->record.created : now;
    r.creator = account;
    *previous = prev;
    return Saved{};
}

void State::save(const QString& account, Record r, bool createOnly,
                 std::function<void(std::variant<Saved, Error>)> done) {
    auto result = std::make_shared<std::variant<Saved, Error>>(kStorageFailure);
    enqueue({[this, account, r = std::move(r), createOnly, result](DurableStore& store, Overlay& o) mutable {
                 QStringList claims;
                 RecordPtr prev;
                 *result = check(o, account, r, createOnly, &claims, &prev);
                 if (std::holds_alternative<Error>(*result))
                     return true;
                 for (const QString& id : claims) {
                     if (!store.addOwner(id, account))
                         return false;
                     o.owners[id] = account;
                 }
                 auto stored = std::make_shared<StoredRecord>();
                 stored->id = store.writeRecord(r, prev ? prev->id : -1);
                 if (stored->id < 0)
                     return false;
                 stored->json = renderRecord(r);
                 stored->record = std::move(r);
                 o.records[stored->record.name] = stored;
                 *result = Saved{stored, !prev};
                 return true;
             },
             [result, done](bool committed) {
                 if (!committed)
                     return done(kStorageFailure);
                 done(*result);
             }});
}

void State::saveSubscription(Subscription s, Done done) {
    auto result = std::make_shared<std::optional<Error>>();
    enqueue({[this, s = std::move(s), result](DurableStore& store, Overlay& o) {
                 const auto mine = m_subsByAccount.find(s.account);
                 bool known = false;
                 int count = 0;
                 const auto see = [&](const Subscription& other) {
                     if (other.account != s.account)
                         return;
                     ++count;
                     known = known || other.id == s.id;
                 };
                 if (mine != m_subsByAccount.end())
                     for (const SubscriptionPtr& p : mine->second)
                         see(*p);
                 for (const SubscriptionPtr& p : o.subscriptions)
                     see(*p);
                 if (!known && count >= kMaxSubscriptionsPerAccount) {
                     *result = Error::invalid(QStringLiteral("an account may hold at most %1 subscriptions")
                                                  .arg(kMaxSubscriptionsPerAccount));
                     return true;
                 }
                 if (!store.writeSubscription(s))
                     return false;
                 o.subscriptions.push_back(std::make_shared<Subscription>(s));
                 return true;
             },
             [result, done](bool committed) { done(committed ? *result : std::optional<Error>(kStorageFailure)); }});
}

void State::admitMail(const MailKeys& keys, const MailLimits& limits,
                      std::function<void(std::variant<qint64, Error>)> done) {
    auto result = std::make_shared<std::variant<qint64, Error>>(kStorageFailure);
    enqueue({[keys, limits, result](DurableStore& store, Overlay&) {
                 using K = DurableStore::MailKey;
                 const double now = nowReferenceSeconds();
                 const double since = now - limits.window;
                 if (store.mailsSince(K::Sender, keys.sender, since) >= limits.perSender ||
                     store.mailsSince(K::Recipient, keys.recipient, since) >= limits.perRecipient ||
                     store.mailsSince(K::Code, keys.code, since) >= limits.perCode ||
                     store.mailsSince(K::Address, keys.address, since) >= limits.perAddress ||
                     store.mailsSince(K::Any, {}, since) >= limits.global) {
                     *result = Error{Code::RateLimited, "too many invite mails; try again in an hour", limits.window};
                     return true;
                 }
                 const qint64 id = store.addMail(now, keys.sender, keys.recipient, keys.code, keys.address);
                 if (id < 0)
                     return false;
                 *result = id;
                 return true;
             },
             [result, done](bool committed) { done(committed ? *result : std::variant<qint64, Error>(kStorageFailure)); }});
}

void State::forgetMail(qint64 id) {
    enqueue({[id](DurableStore& store, Overlay&) { return store.forgetMail(id); }, [](bool) {}});
}

void State::insertRecord(RecordPtr r) {
    const auto old = m_records.find(r->record.name);
    if (old != m_records.end()) {
        const StoredRecord& o = *old->second;
        m_byType[o.record.type].erase({o.record.created, o.id});
    }
    m_byType[r->record.type][{r->record.created, r->id}] = r;
    m_records[r->record.name] = std::move(r);
}

void State::insertSubscription(SubscriptionPtr s) {
    auto& list = m_subsByAccount[s->account];
    const auto unindex = [this](const SubscriptionPtr& old) {
        auto& bucket = m_subsByFilter[filterKey(old->recordType, old->field, old->value)];
        std::erase(bucket, old);
    };
    m_subsByFilter[filterKey(s->recordType, s->field, s->value)].push_back(s);
    for (SubscriptionPtr& old : list) {
        if (old->id == s->id) {
            unindex(old);
            old = std::move(s);
            return;
        }
    }
    list.push_back(std::move(s));
}

void State::apply(Overlay& o) {
    std::unique_lock g(m_lock);
    m_accounts.merge(o.accounts);
    for (auto& [name, r] : o.records)
        insertRecord(r);
    for (auto& [id, account] : o.owners)
        m_owners[id] = account;
    for (SubscriptionPtr& s : o.subscriptions)
        insertSubscription(std::move(s));
}

void State::writerLoop() {
    for (;;) {
        std::vector<Job> batch;
        {
            std::unique_lock g(m_queueLock);
            m_queued.wait(g, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            // Everything that arrived during the last commit joins this one.
            while (!m_queue.empty() && batch.size() < kMaxJobsPerCommit) {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        Overlay overlay;
        bool ok = m_store->begin();
        if (ok) {
            for (Job& job : batch)
                if (!(ok = job.run(*m_store, overlay)))
                    break;
            if (ok)
                ok = m_store->commit();
            if (!ok)
                m_store->rollback();
        }
        if (ok)
            apply(overlay);
        for (Job& job : batch)
            job.finish(ok);
    }
}

} // namespace vm::cloud
