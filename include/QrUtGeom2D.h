// SPDX-License-Identifier: MIT
// The whole core library in one include: the models, states, state managers, camera, text
// form, observers, the entity and view layers they build on, the value types and the version.
// The indexed model is a separate library (QrUtGeom2DIndex): include UtG2IndexedModel.h for it.
// Either include form works: `<QrUtGeom2D/QrUtGeom2D.h>` with `-I<prefix>/include`, or
// `"QrUtGeom2D.h"` with `-I<prefix>/include/QrUtGeom2D`.
#ifndef QRUTGEOM2D_QRUTGEOM2D_H
#define QRUTGEOM2D_QRUTGEOM2D_H

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2AbstractModel.h"
#include "UtG2AbstractState.h"
#include "UtG2AbstractStateMngr.h"
#include "UtG2Camera2D.h"
#include "UtG2DefaultModel.h"
#include "UtG2DefaultStateMngr.h"
#include "UtG2DrawMngr.h"
#include "UtG2Observer.h"
#include "UtG2TextForm.h"
#include "UtG2Version.h"
#include "VrAbstractCubicView.h"
#include "VrCamera2D.h"
#include "VrPoint2D.h"
#include "VrRegion2D.h"
#include "ZnBase/ZnMB2DT.h"
#include "ZnBase/ZnSerializableObj.h"
#include "ZnBase/ZnV2DT.h"

#endif
