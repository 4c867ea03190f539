// HostileTransactionListeners_test.cpp - listeners on transaction events that destroy, unregister, re-enter and throw.
//
// One table: event ("TransactionBegun", "TransactionCommitted",
// "TransactionRolledBack" on the database's node; "OperationUndone",
// "OperationRedone" on the transaction's node) x what the listener does.
// Each case makes a database with an instance in it, a transaction through
// the transaction meta-class that records a write, and drives it through the
// meta-class's methods; the listener fires once. Nothing may crash or leak,
// and whatever survives must still work.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/meta/HandleUtil.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/KaTransaction.hpp"
#include "reliability/ReliabilitySupport.hpp"
#include "support/TestClasses.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

// Drives one transaction through its life for each pairing of event and act, while a single
// listener misbehaves in react(). The constructor can listen for the database's events, but for
// undone and redone fire() has to make the transaction first and listen on it then. Since react()
// may destroy the transaction, the database or the instance at such a moment, fire() asks what
// still lives before it goes on. checkUsable() then works with the survivors, and the destructor
// closes what is still open before the class goes.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::CallbackListener;
using test::internalClient;

// A new event needs its name at the same position in nameOf(), a case in info(), and a place in
// onDatabase() if the database's node tells it.
enum class TxEvent { Begun, Committed, RolledBack, Undone, Redone };
// The test loop ends at ThrowForeign and nameOf() indexes by value, so a new act goes before it,
// with its text at the same position.
enum class TxAct {
    DestroyDatabase,
    DestroyTransaction,
    DestroyInstance,
    RemoveSelf,
    Reenter,
    ThrowKad,
    ThrowForeign
};

const char* nameOf(TxEvent e) {
    static const char* const names[] = {"TransactionBegun", "TransactionCommitted",
                                        "TransactionRolledBack", "OperationUndone",
                                        "OperationRedone"};
    return names[static_cast<int>(e)];
}
const char* nameOf(TxAct a) {
    static const char* const names[] = {
        "destroy database", "destroy transaction", "destroy instance", "remove self",
        "re-enter",         "throw KaD",           "throw foreign"};
    return names[static_cast<int>(a)];
}

/// Calls a method through the meta-class; what it raises is the case's business.
void tryCall(KaInterface* node, const char* method) {
    try {
        test::callOn(node, method);
    } catch (Exception* e) {
        delete e;
    } catch (const std::exception&) {}
}

class TransactionCase {
public:
    TransactionCase(TxEvent event, TxAct act) : event_(event), act_(act) {
        cls_ = test::TestClassBuilder("HostileTx").property("X", test::int32Type()).build();
        x_ = static_cast<KaPropInfo*>(cls_->getProperty("X", true)->getObject());
        db_ = new KaDatabase("hostiletx", nullptr);
        dbNode_ = NodeRef::adopt(db_->getInterface());
        point_ = NodeRef::adopt(cls_->createObject(internalClient(), nullptr));
        point_->setDatabase(db_);
        // Written before fire() makes its transaction, so 1 is the old value and the 2 written
        // there is the change that gets recorded.
        test::writeInt(point_.get(), x_, 1);
        hostile_.onEvent = [this](KaEvent*) { react(); };
        // Begun has to be listened for here already, because making the transaction in fire() is
        // what raises it.
        if (onDatabase()) listenOn(dbNode_.get());
    }

    ~TransactionCase() {
        // Ending transactions and destroying nodes raise events again, and react() must not answer
        // them during the teardown.
        hostile_.onEvent = nullptr;
        // Everything above the root transaction is still open, left by fire() or by a re-entry
        // that was cut short. db_ is asked only while its node has not been destroyed.
        if (!dbNode_->isDestroyed())
            while (db_->getCurrentTransaction() != db_->getRootTransaction()) db_->endTransaction();
        // transaction_ is empty when the listener made its construction fail; the other two
        // references are filled by the constructor, so they need no such test.
        if (transaction_ && !transaction_->isDestroyed()) transaction_->destroy(internalClient());
        if (!point_->isDestroyed()) point_->setDatabase(nullptr);
        transaction_.reset();
        point_.reset();
        if (!dbNode_->isDestroyed()) dbNode_->destroy(internalClient());
        dbNode_.reset();
        cls_.reset();
    }

    void fire() {
        try {
            transaction_ = test::construct(HandleUtil::getClassOfTransaction(), {dbNode_.get()});
        } catch (Exception* e) {
            delete e;
        } catch (const std::exception&) {}
        if (!transaction_) return;  // the listener refused the transaction's start
        // The flag has to be on before the write below, so that the write is recorded together
        // with its inverse and can be undone.
        if (!transaction_->isDestroyed())
            test::metaWriteFlag(transaction_.get(), "InverseOperationStore", true);
        if (!onDatabase()) listenOn(transaction_.get());
        if (!point_->isDestroyed()) test::writeInt(point_.get(), x_, 2);
        if (transaction_->isDestroyed()) return;
        if (event_ == TxEvent::RolledBack) return tryCall(transaction_.get(), "rollback");
        // Undone and Redone pass through here too: the transaction is committed before it is
        // undone, and undone before it is redone.
        tryCall(transaction_.get(), "commit");
        if (transaction_->isDestroyed()) return;
        if (event_ == TxEvent::Undone || event_ == TxEvent::Redone)
            tryCall(transaction_.get(), "undo");
        if (transaction_->isDestroyed()) return;
        if (event_ == TxEvent::Redone) tryCall(transaction_.get(), "redo");
    }

    /// What survived still works: the instance reads and writes, the
    /// database opens and closes a transaction.
    void checkUsable() {
        // The transaction opened below raises Begun and Committed, and an act such as destroying
        // the database would otherwise strike again in the middle of the check.
        hostile_.onEvent = nullptr;
        if (!dbNode_->isDestroyed()) {
            db_->beginTransaction();
            db_->commitTransaction();
            // This also fails when fire() left a transaction open, since only the one begun here
            // has been closed.
            EXPECT_EQ(db_->getCurrentTransaction(), db_->getRootTransaction())
                << "a transaction stays open";
        }
        if (!point_->isDestroyed()) {
            try {
                test::writeInt(point_.get(), x_, 9);
                EXPECT_EQ(test::readInt(point_.get(), x_), 9);
            } catch (Exception* e) {
                std::unique_ptr<Exception> owned(e);
                ADD_FAILURE() << "the surviving instance cannot be used: " << e->getMessage();
            }
        }
    }

    int calls() const { return hostile_.calls; }

private:
    bool onDatabase() const {
        return event_ == TxEvent::Begun || event_ == TxEvent::Committed ||
               event_ == TxEvent::RolledBack;
    }
    KaEventInfo* info() const {
        switch (event_) {
            case TxEvent::Begun:
                return KaDatabase::transactionBegunEvent();
            case TxEvent::Committed:
                return KaDatabase::transactionCommittedEvent();
            case TxEvent::RolledBack:
                return KaDatabase::transactionRolledBackEvent();
            case TxEvent::Undone:
                return KaOperation::operationUndoneEvent();
            case TxEvent::Redone:
                return KaOperation::operationRedoneEvent();
        }
        return nullptr;
    }
    // Remembers the node, which is both host and source of the registration, so that RemoveSelf
    // can name the same pair again.
    void listenOn(KaInterface* node) {
        receiver_ = node;
        node->addListener(&hostile_, node, info());
    }

    void react() {
        switch (act_) {
            case TxAct::DestroyDatabase:
                dbNode_->destroy(internalClient());
                break;
            case TxAct::DestroyTransaction:
                // During Begun this does nothing: fire() assigns transaction_ only once
                // construct() has returned, so the reference is still empty.
                if (transaction_) transaction_->destroy(internalClient());
                break;
            case TxAct::DestroyInstance:
                point_->destroy(internalClient());
                break;
            case TxAct::RemoveSelf:
                receiver_->removeListener(&hostile_, receiver_, info());
                break;
            case TxAct::Reenter:
                // Once more of the same, from inside the delivery.
                if (hostile_.calls > 2 || dbNode_->isDestroyed()) break;
                // Each branch raises the listened event anew from within its own delivery and
                // closes the transaction it opened, so a re-entry that runs through leaves the
                // current transaction as it found it. The test of calls above ends the nesting
                // once calls is over 2.
                if (event_ == TxEvent::Begun) {
                    db_->beginTransaction();
                    db_->endTransaction();
                } else if (event_ == TxEvent::Committed) {
                    db_->beginTransaction();
                    db_->commitTransaction();
                } else if (event_ == TxEvent::RolledBack) {
                    db_->beginTransaction();
                    db_->rollbackTransaction();
                } else if (transaction_ && !transaction_->isDestroyed()) {
                    // Uses callOn() and not tryCall(), so whatever the nested step raises leaves
                    // the listener and goes into the delivery.
                    test::callOn(transaction_.get(), event_ == TxEvent::Undone ? "undo" : "redo");
                }
                break;
            case TxAct::ThrowKad:
                throw new GenericException("hostile listener");
            case TxAct::ThrowForeign:
                throw std::runtime_error("hostile listener");
        }
    }

    TxEvent event_;
    TxAct act_;
    std::unique_ptr<test::TestClass> cls_;
    KaPropInfo* x_ = nullptr;
    // Borrowed from the object behind dbNode_. Once the constructor is done, its uses first ask
    // whether that node has been destroyed.
    KaDatabase* db_ = nullptr;
    NodeRef dbNode_, point_, transaction_;
    KaInterface* receiver_ = nullptr;
    CallbackListener hostile_;
};

TEST(HostileTransactionListeners, NoCrashNoLeakAndUsableSurvivorsWhateverAListenerDoes) {
    const char* only = std::getenv("KAD_HOSTILE_CASE");
    // Five events with seven acts each give 35 cases.
    for (TxEvent event : {TxEvent::Begun, TxEvent::Committed, TxEvent::RolledBack, TxEvent::Undone,
                          TxEvent::Redone})
        for (int a = 0; a <= static_cast<int>(TxAct::ThrowForeign); ++a) {
            const TxAct act = static_cast<TxAct>(a);
            const std::string name = std::string(nameOf(event)) + " / " + nameOf(act);
            if (only && name.find(only) == std::string::npos) continue;
            SCOPED_TRACE(name);
            const int nodes = kaGetInterfaceCount();
            {
                TransactionCase c(event, act);
                c.fire();
                // At least one and not exactly one, because a re-entering listener hears the event
                // again.
                EXPECT_GE(c.calls(), 1)
                    << "the listener never heard the event: the case tests nothing";
                c.checkUsable();
            }
            EXPECT_EQ(kaGetInterfaceCount(), nodes) << "the case left nodes behind";
        }
}

}  // namespace
}  // namespace kad
