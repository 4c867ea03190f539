// kad.hpp - the umbrella header: every public C++ header of KaD.
//
// For users of the library; KaD's own sources include what they need.
#pragma once

#include "kad/Export.hpp"
#include "kad/kad.h"

// Host services
#include "kad/host/Allocator.hpp"
#include "kad/host/ClassObjectSystem.hpp"
#include "kad/host/ExecutionFrame.hpp"
#include "kad/host/HostArray.hpp"
#include "kad/host/MessageCatalog.hpp"
#include "kad/host/MessageId.hpp"
#include "kad/host/Regex.hpp"
#include "kad/host/Text.hpp"
#include "kad/host/Warnings.hpp"

// Foundation
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/ExactStringHashtable.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"
#include "kad/foundation/StringDictionary.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"

// Types
#include "kad/types/EnumStringType.hpp"
#include "kad/types/FunctionTypes.hpp"
#include "kad/types/FundamentalDataType.hpp"
#include "kad/types/GeometryTypes.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaOverrideType.hpp"
#include "kad/types/KaSetFunction.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "kad/types/TypeCapabilities.hpp"

// Class model
#include "kad/classmodel/DispatcherClassInfo.hpp"
#include "kad/classmodel/FunctionExecutionFrame.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaClassManager.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/classmodel/KaReference.hpp"
#include "kad/classmodel/KaRuntimeClass.hpp"
#include "kad/classmodel/KaRuntimeEventInfo.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/classmodel/KaSubPropertyClass.hpp"
#include "kad/classmodel/SubPropertyType.hpp"
#include "kad/classmodel/SubPropValueType.hpp"
// Events
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/EventDataClasses.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaClassEvent.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaEventSource.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaListenerList.hpp"
#include "kad/events/KaListenerManager.hpp"
#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/events/KaPropertyEvent.hpp"

// Instances
#include "kad/instances/CycleCheckInhibitor.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaArrayIndex.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaDatabaseManager.hpp"
#include "kad/instances/KaIndexedPropInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/KaInterfaceCycleInfo.hpp"
#include "kad/instances/KaInterfaceRefManager.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"

// Transactions
#include "kad/transactions/KaDeleteOp.hpp"
#include "kad/transactions/KaFunctionOp.hpp"
#include "kad/transactions/KaNewOp.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/KaRuntimeOperation.hpp"
#include "kad/transactions/KaSetOp.hpp"
#include "kad/transactions/KaTransaction.hpp"
#include "kad/transactions/KaVectorSetOp.hpp"
#include "kad/transactions/OperationListeners.hpp"
#include "kad/transactions/RecordedClient.hpp"

// Traversal
#include "kad/traversal/EnumTraversal.hpp"
#include "kad/traversal/KaBreadthFirstIterator.hpp"
#include "kad/traversal/KaBreadthOnlyIterator.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "kad/traversal/KaDepthOnlyIterator.hpp"
#include "kad/traversal/KaTraversal.hpp"

// Meta layer
#include "kad/meta/AppInfoKaClass.hpp"
#include "kad/meta/ClassInfoKaClass.hpp"
#include "kad/meta/SchemaUtil.hpp"

// The C++ layer
#include "kad/cpp.hpp"
