// transact.cpp - changes grouped in a transaction, then undone and redone.
#include <kad/kad.hpp>

#include <cstdio>

using namespace kad;

double widthOf(KaInterface* node, KaPropInfo* width) {
    void* value = node->get(KaDatabaseClient::getInternalClient(), width);
    const double w = *static_cast<double*>(value);
    node->release(KaDatabaseClient::getInternalClient(), width, value);
    return w;
}

int main() {
    KaDatabaseClient* client = KaDatabaseClient::getInternalClient();
    void* packageArgs[] = {const_cast<char*>("plot")};
    KaInterface* package =
        SchemaUtil::getClassOfSchemaApp()->createObject(client, nullptr, packageArgs, 1, nullptr);
    void* classArgs[] = {package, const_cast<char*>("Line")};
    KaInterface* lineNode =
        SchemaUtil::getClassOfSchemaClass()->createObject(client, nullptr, classArgs, 2, nullptr);
    auto* line = static_cast<KaClass*>(lineNode->getObject());
    auto* width = new KaRuntimePropInfo("Width", 0);
    width->setDataType(DoubleDataType::getType());
    line->addProperty(width);
    KaInterface* l = line->createObject(client, nullptr);

    // A transaction belongs to the instances' database. With inverse
    // persistence it records each write with the old value, so it can be undone.
    KaDatabase* db = l->getDatabase();
    db->beginTransaction();
    KaTransaction* t = db->getCurrentTransaction();
    t->setInversePersistence(true);
    ExternalRefHold handle(t->getInterface());  // the transaction stays ours after the commit
    double w = 3.0;
    l->set(client, width, &w);
    w = 4.0;
    l->set(client, width, &w);
    t->commit(nullptr);
    std::printf("committed: Width %g\n", widthOf(l, width));

    KaErrorStatus status;  // undo and redo record what goes wrong here
    t->undo(&status);
    std::printf("undone:    Width %g\n", widthOf(l, width));
    t->redo(&status);
    std::printf("redone:    Width %g\n", widthOf(l, width));

    handle.reset();
    l->destroy(client);
    KaInterface::releaseReference(l);
    KaInterface::releaseReference(lineNode);
    static_cast<KaApplication*>(package->getObject())->destroyClasses(nullptr);
    package->destroy(client);
    KaInterface::releaseReference(package);
    return status.getNumberOfErrors();
}
