import type { Reroute } from '@sveltejs/kit';
import { routablePath } from './routablePath';

export const reroute: Reroute = ({ url }) => routablePath(url.pathname);
